// The minisign key and signature parsers. Input: the trusted key's base64 line on the first line, the
// .minisig text after it; the signed file is the fixed text below. A key that does not parse is
// reported before anything else, and a signature found valid is valid for this file only.
#include "FuzzCheck.h"
#include "download/Minisign.h"

namespace {
const QByteArray signedFile = "ZAV fuzz package\n";

Minisign::Result verify(const QByteArray &key, const QByteArray &signature, const QByteArray &file)
{
    Minisign check(key, signature);
    // In two pieces, as a download arrives.
    check.addData(file.constData(), size_t(file.size() / 2));
    check.addData(file.constData() + file.size() / 2, size_t(file.size() - file.size() / 2));
    return check.verify();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray key;
    QByteArray signature;
    fuzz::splitFirstLine(fuzz::bytes(data, size), &key, &signature);

    const Minisign::Result result = verify(key, signature, signedFile);
    const bool keyParses = verify(key, QByteArray(), signedFile) != Minisign::Result::NoTrustedKey;
    FUZZ_CHECK(keyParses == (result != Minisign::Result::NoTrustedKey));
    if (result == Minisign::Result::Valid) {
        QByteArray changed = signedFile;
        changed[0] = char(changed[0] ^ 1);
        FUZZ_CHECK(verify(key, signature, changed) == Minisign::Result::BadSignature);
        FUZZ_CHECK(verify(key, signature, signedFile + 'x') == Minisign::Result::BadSignature);
    }
    return 0;
}

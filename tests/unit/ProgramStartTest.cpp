/*
 * Runs ProgramStart over RecordedSteps, which answers each step from a StartCase and writes the
 * step's name into a list. The program's own callbacks write into the same list, so one comparison
 * shows the order across both sides as well as the steps left out after a refusal. The table
 * covers the ways a start can end, with the status of each. A separate test uses a real policy
 * file to check how the refusal of a pinned value is worded.
 */
#include "NamedRows.h"
#include "TestFiles.h"
#include "startup/ProgramStart.h"
#include "startup/StartSteps.h"

#include <gtest/gtest.h>

#include <QFile>

#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

// The start's order and outcomes over recorded steps: which checks run, which refusal is reported,
// when the folder is locked, and the status each way ends with.
namespace {

using Outcome = FolderLock::Outcome;
using Steps = std::vector<std::string>;

// The two differ from each other and from the policy's 0, so the final status tells which callback
// ended the start.
constexpr int runStatus = 7;
constexpr int lockTakenStatus = 5;

struct StartCase
{
    const char *name;
    // nullopt lets the start go on; a value ends it there with that value as the status.
    std::optional<int> policyEnds;  // the program's verdict after the policy
    const char *endpointsRefusal;   // "" when every endpoint has its form
    // "" is a check that runs and passes, and is recorded as "keys"; nullptr leaves no such entry.
    const char *keysRefusal;        // nullptr: the program has no keys to check
    const char *caRefusal;
    Outcome lock;
    Steps steps;
    int status;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StartCase; without it a failure would print the case as raw bytes.
void PrintTo(const StartCase &c, std::ostream *os)
{
    *os << c.name;
}

class RecordedSteps : public StartSteps
{
public:
    // policyPath: the policy file; empty when the machine has none.
    RecordedSteps(const StartCase &c, Steps &steps, const QString &policyPath = QString())
        : m_case(c)
        , m_steps(steps)
        , m_policyPath(policyPath)
    {
    }

    void openLog() override { m_steps.push_back("log"); }
    Policy applyPolicy() override
    {
        m_steps.push_back("policy");
        // Without a path the start gets a default Policy. With one the real loader runs, given the
        // current user's id, since a test without root rights cannot create a file owned by root.
        return m_policyPath.isEmpty() ? Policy() : Policy::loadFrom(m_policyPath, ::getuid());
    }
    Endpoints::Loaded loadEndpoints() override
    {
        m_steps.push_back("endpoints");
        Endpoints::Loaded loaded;
        // Filled in even when a refusal is set. The test's run callback records this URL, which
        // shows that the loaded endpoints are the ones handed to the program.
        loaded.values.primaryPortalUrl = QStringLiteral("https://portal.example.com");
        loaded.message = QString::fromUtf8(m_case.endpointsRefusal);
        return loaded;
    }
    QString checkCaBundle() override
    {
        m_steps.push_back("CA");
        return QString::fromUtf8(m_case.caRefusal);
    }
    void reportRefusal(const QString &refusal) override { m_steps.push_back("refused: " + refusal.toStdString()); }
    Outcome lockFolder() override
    {
        m_steps.push_back("lock");
        return m_case.lock;
    }

private:
    // Case and list are held by reference and must outlive this object; the test reads the list
    // after the run.
    const StartCase &m_case;
    Steps &m_steps;
    const QString m_policyPath;
};

// A policy file the tests' own user may stand for root in.
QString trustedPolicyFile(const char *text)
{
    const QString folder = freshWorkFolder(QStringLiteral("program-start"));
    const QString path = folder + QStringLiteral("/policy.ini");
    // chmod sets the exact modes whatever the umask is: others may read, but only the owner may
    // write. Any failure yields an empty path, on which the caller stops its test.
    if (::chmod(QFile::encodeName(folder).constData(), 0755) != 0 || !writeFile(path, text) ||
        ::chmod(QFile::encodeName(path).constData(), 0644) != 0)
        return {};
    return path;
}

class ProgramStartOrder : public ::testing::TestWithParam<StartCase>
{
};

} // namespace

TEST_P(ProgramStartOrder, ChecksInOrderAndEndsWithTheRightStatus)
{
    const StartCase &c = GetParam();
    Steps steps;
    RecordedSteps recorded(c, steps);

    ProgramStart::Program program;
    program.afterLog = [&] { steps.push_back("after log"); };
    program.afterPolicy = [&](const Policy &) {
        steps.push_back("after policy");
        return c.policyEnds;
    };
    // The callback is set only when the case has keys, because an unset checkKeys is how a program
    // says it has none.
    if (c.keysRefusal) {
        program.checkKeys = [&] {
            steps.push_back("keys");
            return QString::fromUtf8(c.keysRefusal);
        };
    }
    // Called when the lock is held elsewhere; the number it returns becomes the status of the
    // whole start.
    program.lock.whenTaken = [&] {
        steps.push_back("lock taken");
        return lockTakenStatus;
    };

    const int status = ProgramStart(program, recorded).run([&](const Endpoints &endpoints) {
        steps.push_back("run " + endpoints.primaryPortalUrl.toStdString());
        return runStatus;
    });

    // The whole lists are compared, so an extra or misplaced step fails the case just like a
    // missing one.
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(status, c.status);
}

namespace {
// The entries shared by the cases that get past the policy; "after log" and "after policy" come
// from the program, the others from RecordedSteps.
const Steps upToEndpoints{"log", "after log", "policy", "after policy", "endpoints"};

// Takes its first list by value, so the shared prefix stays unchanged: with {"CA", "lock"} added,
// the result has seven entries and upToEndpoints still five.
Steps then(Steps steps, const Steps &more)
{
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}
} // namespace

// In the refusal rows the list ends with "refused: ..." right after the failing check, so Held
// plays no part there: the lock is never asked for. Held and Unusable both lead to the run, and
// only Taken leads to whenTaken. The row whose policy returns 0 stops before the endpoints are
// loaded.
INSTANTIATE_TEST_SUITE_P(
    Table, ProgramStartOrder,
    ::testing::Values(
        StartCase{"a sound set-up runs the program with its endpoints", std::nullopt, "", "", "",
                  Outcome::Held, then(upToEndpoints, {"keys", "CA", "lock", "run https://portal.example.com"}),
                  runStatus},
        StartCase{"a program without keys checks the CA bundle alone", std::nullopt, "", nullptr, "",
                  Outcome::Held, then(upToEndpoints, {"CA", "lock", "run https://portal.example.com"}), runStatus},
        StartCase{"the policy may leave nothing to do", 0, "", "", "", Outcome::Held,
                  {"log", "after log", "policy", "after policy"}, 0},
        StartCase{"an endpoint of the wrong form is refused before anything else is checked",
                  std::nullopt, "ZAV_PRIMARY_PORTAL_URL must be a base", "", "", Outcome::Held,
                  then(upToEndpoints, {"refused: ZAV_PRIMARY_PORTAL_URL must be a base"}), ProgramStart::refusedStatus},
        StartCase{"unusable keys are refused before the CA bundle is read", std::nullopt, "",
                  "ZAV_UPDATE_PUBLIC_KEY is no key", "", Outcome::Held,
                  then(upToEndpoints, {"keys", "refused: ZAV_UPDATE_PUBLIC_KEY is no key"}),
                  ProgramStart::refusedStatus},
        StartCase{"an unusable CA bundle is refused and no lock is taken", std::nullopt, "", "",
                  "ZAV_CA_BUNDLE is no file", Outcome::Held,
                  then(upToEndpoints, {"keys", "CA", "refused: ZAV_CA_BUNDLE is no file"}), ProgramStart::refusedStatus},
        StartCase{"another run holding the folder ends this one its own way", std::nullopt, "", "", "",
                  Outcome::Taken, then(upToEndpoints, {"keys", "CA", "lock", "lock taken"}), lockTakenStatus},
        StartCase{"a folder without locks does not stop the program", std::nullopt, "", nullptr, "",
                  Outcome::Unusable, then(upToEndpoints, {"CA", "lock", "run https://portal.example.com"}),
                  runStatus}),
    NamedRows());

// A value the administrator pinned is refused like the user's own, but the message sends the user to
// the administrator, who alone can fix it.
TEST(ProgramStart, ARefusedPinnedValueNamesThePolicy)
{
    const QString policyPath = trustedPolicyFile("[endpoints]\nZAV_PRIMARY_PORTAL_URL=https://portal.example.com/x\n");
    ASSERT_FALSE(policyPath.isEmpty());
    // The refusal comes from this case, not from the file, so the file's one effect is to mark the
    // value as pinned. The last two fields are not read here; the expected list is written out
    // below because it contains the file's path.
    const StartCase c{"pinned", std::nullopt, "ZAV_PRIMARY_PORTAL_URL must be a base without a path", nullptr, "",
                      Outcome::Held, {}, 0};
    Steps steps;
    RecordedSteps recorded(c, steps, policyPath);

    // A Program without callbacks: the start has to do without them, which is why the list has no
    // "after log" or "after policy".
    const int status = ProgramStart({}, recorded).run([](const Endpoints &) { return runStatus; });

    EXPECT_EQ(status, ProgramStart::refusedStatus);
    // The administrator's sentence follows the plain refusal after one space and names the policy
    // file by its full path.
    EXPECT_EQ(steps, (Steps{"log", "policy", "endpoints",
                            "refused: ZAV_PRIMARY_PORTAL_URL must be a base without a path The value is the "
                            "administrator's, from " + policyPath.toStdString() + "."}));
}

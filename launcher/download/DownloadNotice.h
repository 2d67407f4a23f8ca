#pragma once

#include <QFrame>
#include <QPointer>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

// A strip along the bottom of the window that tells how a download goes: its progress, then its end
// with the file's name and what the user may do with it. Never a modal box: the page stays usable.
class DownloadNotice : public QFrame
{
public:
    // Lies over the bottom of host and follows its size.
    explicit DownloadNotice(QWidget *host);

    void showProgress(const QString &fileName, qint64 received, qint64 total);
    // open and showFolder run on the user's click only.
    void showDone(const QString &fileName, std::function<void()> open, std::function<void()> showFolder);
    void showFailed(const QString &text);

    // Texts of the notice, kept here so that the tests and the window agree on them.
    static QString progressText(const QString &fileName, qint64 received, qint64 total);
    static QString doneText(const QString &fileName);
    static QString cutText(const QString &fileName);
    static QString unsavedText(const QString &fileName);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    void showStrip();

    QPointer<QWidget> m_host;
    QLabel *m_text;
    QProgressBar *m_bar;
    QPushButton *m_open;
    QPushButton *m_showFolder;
    QPushButton *m_close;
    std::function<void()> m_openAction;
    std::function<void()> m_showFolderAction;
};

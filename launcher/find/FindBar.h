#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

// The small bar over the top right of the page: the text to find, the count of matches, a close
// button. Enter goes to the next match, Shift+Enter to the one before, Escape closes the bar.
class FindBar : public QWidget
{
    Q_OBJECT

public:
    explicit FindBar(QWidget *parent);

    // Shown, or brought forward, with the field's text selected to be typed over.
    void open();
    void showStatus(const QString &status);
    QString searchedText() const;

signals:
    void searchChanged(const QString &text);
    void nextRequested();
    void previousRequested();
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QLineEdit *m_field;
    QLabel *m_status;
};

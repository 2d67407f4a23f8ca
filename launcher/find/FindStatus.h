#pragma once

#include <QString>

// What the find bar says about its search: "2 из 5" (the current match and how many there are),
// "Нет совпадений" when the text is not on the page, nothing while the field is empty.
class FindStatus
{
public:
    static QString text(const QString &searched, int activeMatch, int numberOfMatches);
};

#pragma once

#include <QString>

// Where a page's print command goes: the document at documentUrl is fetched into the program folder as
// localName and handed to the viewer. Main thread only; returns at once.
class DocumentPrinter
{
public:
    virtual ~DocumentPrinter() = default;
    virtual void printRequested(const QString &documentUrl, const QString &localName) = 0;
};

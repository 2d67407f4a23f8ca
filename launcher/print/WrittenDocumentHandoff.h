#pragma once

#include <QString>

// Where a document the launcher has written into the program folder itself goes (a page printed to
// PDF): to the viewer, and deleted later like a fetched one. Main thread only; returns at once.
class WrittenDocumentHandoff
{
public:
    virtual ~WrittenDocumentHandoff() = default;
    virtual void documentWritten(const QString &path) = 0;
};

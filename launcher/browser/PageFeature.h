#pragma once

class QWebEnginePage;
class QWebEngineView;

// A browser feature the window gives its pages (downloads, printing, sign-in, permissions, ...): it is
// handed each page the engine makes, before the page loads anything, and connects to the page's own
// signals there. Main thread only.
class PageFeature
{
public:
    virtual ~PageFeature() = default;
    virtual void attach(QWebEnginePage &page, QWebEngineView &view) = 0;
};

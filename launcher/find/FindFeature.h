#pragma once

#include "browser/PageFeature.h"

// Find in the page: Ctrl+F opens a find bar over the page, which searches as the user types and shows
// where in the matches it is. The engine highlights the matches; closing the bar clears them.
class FindFeature : public PageFeature
{
public:
    void attach(QWebEnginePage &page, QWebEngineView &view) override;
};

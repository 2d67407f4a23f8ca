#pragma once

#include <QByteArray>

// How the browser's view is drawn. Where OpenGL is only a software rasterizer (no graphics card or
// driver: virtual machines, remote and headless desktops), drawing through it costs far more than
// drawing in software directly, and the page is slower to appear; a browser makes the same choice.
class RenderingPath
{
public:
    enum class Kind { OpenGL, Software };

    // The rule, from the renderer name OpenGL reports; an empty name means OpenGL is unusable.
    static Kind forRenderer(const QByteArray &glRenderer);

    // Whoever starts the launcher may choose the drawing themselves through Qt's own variables.
    static bool chosenByEnvironment();

    // Reads the renderer of the application's shared OpenGL context and selects the path for every
    // view made afterwards. Needs the application object and must come before the first view.
    static Kind select();

private:
    static QByteArray currentRenderer();
};

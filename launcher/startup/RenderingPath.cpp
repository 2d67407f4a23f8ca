#include "startup/RenderingPath.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>

#include <array>

RenderingPath::Kind RenderingPath::forRenderer(const QByteArray &glRenderer)
{
    if (glRenderer.trimmed().isEmpty())
        return Kind::Software;
    // Mesa's rasterizers and Google's, as they name themselves.
    static const std::array<QByteArray, 5> softwareRenderers{"llvmpipe", "softpipe", "software rasterizer", "swrast",
                                                             "swiftshader"};
    const QByteArray name = glRenderer.toLower();
    for (const QByteArray &software : softwareRenderers) {
        if (name.contains(software))
            return Kind::Software;
    }
    return Kind::OpenGL;
}

bool RenderingPath::chosenByEnvironment()
{
    return !qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND");
}

QByteArray RenderingPath::currentRenderer()
{
    // The browser engine has the application make a shared context at start-up; asking it costs
    // next to nothing, where a context of our own would load the driver a second time.
    QOpenGLContext *shared = QOpenGLContext::globalShareContext();
    if (!shared)
        return {};
    QOffscreenSurface surface;
    surface.setFormat(shared->format());
    surface.create();
    if (!surface.isValid() || !shared->makeCurrent(&surface))
        return {};
    const auto *name = reinterpret_cast<const char *>(shared->functions()->glGetString(GL_RENDERER));
    QByteArray renderer(name ? name : "");
    shared->doneCurrent();
    return renderer;
}

RenderingPath::Kind RenderingPath::select()
{
    if (chosenByEnvironment())
        return QQuickWindow::graphicsApi() == QSGRendererInterface::Software ? Kind::Software : Kind::OpenGL;
    const Kind kind = forRenderer(currentRenderer());
    if (kind == Kind::Software)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return kind;
}

#pragma once
// The main window's place and size. The design gives its outer height, frame
// included, which the window manager tells only once it has framed the window, and
// may change: the size is applied again whenever the frame comes or changes. The
// window is centred on its screen when first shown.
#include <QObject>
#include <QRect>

class QWidget;

class OuterGeometry : public QObject {
public:
    // The debug view puts view beside log.
    OuterGeometry(QWidget *window, QWidget *log, QWidget *view);

    void setOuterHeight(int height);
    // A large window with the view beside the log, kept until left: through a
    // send, a re-show, a minimise and restore.
    void showDebugView();
    // Back to the small window, where it was, the view where it was.
    void leaveDebugView();
    bool inDebugView() const { return m_debugView; }

    // The debug view's frame: 1600 x 1000 at (10, 10) where the screen's available
    // area holds it, else as much of that as fits, wholly inside the area.
    static QRect debugViewFrame(const QRect &available);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply();
    void applyIfFramed();

    QWidget *m_window;
    QWidget *m_log;
    QWidget *m_view;
    int m_outerHeight = 0;
    int m_frameHeight = -1;  // of the last size applied; -1 before the first
    bool m_debugView = false;
    QRect m_debugFrame;
    QPoint m_smallPosition;  // of the window before the debug view
    QRect m_smallView;       // of the view before the debug view
    bool m_centred = false;
};

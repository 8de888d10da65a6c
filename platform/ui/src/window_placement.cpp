#include "platform/ui/window_placement.h"

#include <algorithm>

#include <QEvent>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScreen>
#include <QObject>
#include <QTimer>
#include <QVariant>

#include <vector>
#include <QRect>
#include <QWidget>

namespace platform::ui {

namespace {

constexpr const char* TRACKER_NAME = "sorvanePlacementTracker";

// Keeps the last geometry a window had while it was neither maximised nor
// minimised.  It is a child of the window and dies with it.
class PlacementTracker : public QObject {
public:
    explicit PlacementTracker(QWidget* window) : QObject(window), window_(window) {
        setObjectName(QString::fromLatin1(TRACKER_NAME));
        if (IsNormal()) normal_ = window->geometry();
        window->installEventFilter(this);
    }

    QRect normal() const { return normal_; }
    void set_normal(const QRect& rect) { normal_ = rect; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize) && IsNormal())
            normal_ = window_->geometry();
        return false;
    }

private:
    bool IsNormal() const {
        return (window_->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) == 0;
    }

    QWidget* window_;
    QRect normal_;
};

PlacementTracker* FindTracker(const QWidget* window) {
    return window->findChild<PlacementTracker*>(QString::fromLatin1(TRACKER_NAME), Qt::FindDirectChildrenOnly);
}

QRect NormalGeometry(const QWidget* window) {
    if (const PlacementTracker* tracker = FindTracker(window); tracker != nullptr && tracker->normal().isValid())
        return tracker->normal();
    if (window->isWindow()) {
        const QRect normal = window->normalGeometry();
        if (normal.isValid()) return normal;
    }
    return window->geometry();
}

// The room a window may take: the screens together (a placement written on
// a larger desktop is cut down to this one), never beyond what X can
// address, and 8192 pixels each way without a screen.
QRect WindowRoom() {
    QRect room(-MAX_WINDOW_EXTENT / 2, -MAX_WINDOW_EXTENT / 2, MAX_WINDOW_EXTENT, MAX_WINDOW_EXTENT);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->virtualGeometry();
        if (desktop.isValid()) room = desktop;
    }
    return room;
}

constexpr const char* FITTED_PROPERTY = "sorvaneFittedInside";
constexpr const char* KEEPER_NAME = "sorvaneSubWindowKeeper";
constexpr const char* KEPT_GEOMETRY_PROPERTY = "sorvaneKeptInsideGeometry";

// Fits each child window of an MDI area into the area's client once, after
// its first show: the area and the code that made the window (a size set
// after adding it, a placement read from a project) have placed it by then.
class SubWindowKeeper : public QObject {
public:
    explicit SubWindowKeeper(QMdiArea* area) : QObject(area), viewport_(area->viewport()) {
        setObjectName(QString::fromLatin1(KEEPER_NAME));
        viewport_->installEventFilter(this);
        for (QMdiSubWindow* child : area->subWindowList()) child->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The viewport is compared by the pointer kept at the start: while
        // the area is destroyed its children's last events still pass here,
        // and the area is no longer a scroll area to ask.
        if (watched == viewport_.data()) {
            if (event->type() == QEvent::ChildAdded) {
                // A child is announced before its own constructor has run, so
                // its kind is looked at when it is shown.
                QObject* child = static_cast<QChildEvent*>(event)->child();
                if (child->isWidgetType()) child->installEventFilter(this);
            } else if (event->type() == QEvent::Resize && !waiting_.empty()) {
                std::vector<QPointer<QMdiSubWindow>> waiting;
                waiting.swap(waiting_);
                for (const QPointer<QMdiSubWindow>& child : waiting)
                    if (child) Fit(child);
            }
            return false;
        }
        if (event->type() == QEvent::Show) {
            auto* child = qobject_cast<QMdiSubWindow*>(watched);
            if (child != nullptr && !child->property(FITTED_PROPERTY).toBool()) {
                QPointer<QMdiSubWindow> guarded(child);
                QTimer::singleShot(0, this, [this, guarded] {
                    if (guarded) Fit(guarded);
                });
            }
        }
        return false;
    }

private:
    void Fit(QMdiSubWindow* child) {
        if (child->property(FITTED_PROPERTY).toBool() || !child->isVisible() || !viewport_) return;
        const QSize room = viewport_->size();
        if (room.width() < 200 || room.height() < 150) {
            waiting_.emplace_back(child);
            return;
        }
        child->setProperty(FITTED_PROPERTY, true);
        if (child->isMinimized() || child->isMaximized()) return;
        // Never below what the window's layout needs: a window wider than the
        // area keeps its left edge in view rather than squeezing its controls.
        const QSize minimum = child->minimumSize().expandedTo(child->minimumSizeHint());
        const QRect fitted = FitInside(child->geometry(), room, minimum);
        if (fitted == child->geometry()) return;
        child->setGeometry(fitted);
        child->setProperty(KEPT_GEOMETRY_PROPERTY, child->geometry());
    }

    QPointer<QWidget> viewport_;
    std::vector<QPointer<QMdiSubWindow>> waiting_;
};

}  // namespace

std::optional<QRect> SaneNormalRect(const CRect& r) {
    const std::int64_t width = static_cast<std::int64_t>(r.right) - r.left;
    const std::int64_t height = static_cast<std::int64_t>(r.bottom) - r.top;
    if (width <= 0 || height <= 0) return std::nullopt;
    const QRect room = WindowRoom();
    const int w = static_cast<int>(std::min<std::int64_t>(width, std::min(room.width(), MAX_WINDOW_EXTENT)));
    const int h = static_cast<int>(std::min<std::int64_t>(height, std::min(room.height(), MAX_WINDOW_EXTENT)));
    // The window keeps its place when it fits; otherwise it is moved back
    // so that it lies on the desktop.
    const std::int64_t left = std::clamp<std::int64_t>(r.left, room.left(), static_cast<std::int64_t>(room.left()) + room.width() - w);
    const std::int64_t top = std::clamp<std::int64_t>(r.top, room.top(), static_cast<std::int64_t>(room.top()) + room.height() - h);
    return QRect(static_cast<int>(left), static_cast<int>(top), w, h);
}

QRect FitInside(const QRect& geometry, const QSize& room, const QSize& minimum) {
    if (room.width() < 200 || room.height() < 150) return geometry;
    const int w = std::max(std::min(geometry.width(), room.width()), minimum.width());
    const int h = std::max(std::min(geometry.height(), room.height()), minimum.height());
    const int x = std::clamp(geometry.x(), 0, std::max(0, room.width() - w));
    const int y = std::clamp(geometry.y(), 0, std::max(0, room.height() - h));
    return QRect(x, y, w, h);
}

void FitSubWindows(QMdiArea* area) {
    if (area == nullptr) return;
    const QSize room = area->viewport()->size();
    for (QMdiSubWindow* child : area->subWindowList()) {
        if (!child->isVisible() || child->isMinimized() || child->isMaximized()) continue;
        const QRect fitted = FitInside(child->geometry(), room, child->minimumSize());
        if (fitted != child->geometry()) child->setGeometry(fitted);
    }
}

void KeepNewSubWindowsInside(QMdiArea* area) {
    if (area != nullptr && area->findChild<QObject*>(QString::fromLatin1(KEEPER_NAME), Qt::FindDirectChildrenOnly) == nullptr)
        new SubWindowKeeper(area);
}

std::optional<QRect> KeptInsideGeometry(const QWidget* window) {
    if (window == nullptr) return std::nullopt;
    const QVariant kept = window->property(KEPT_GEOMETRY_PROPERTY);
    if (!kept.isValid()) return std::nullopt;
    return kept.toRect();
}

void StorePlacement(Archive& archive, const WindowPlacement& placement) {
    archive << placement.flags << placement.length << static_cast<std::int32_t>(placement.max_position.x)
            << static_cast<std::int32_t>(placement.max_position.y)
            << static_cast<std::int32_t>(placement.min_position.x)
            << static_cast<std::int32_t>(placement.min_position.y)
            << static_cast<std::int32_t>(placement.normal_position.left)
            << static_cast<std::int32_t>(placement.normal_position.top)
            << static_cast<std::int32_t>(placement.normal_position.right)
            << static_cast<std::int32_t>(placement.normal_position.bottom) << placement.show_command;
}

WindowPlacement LoadPlacement(Archive& archive) {
    WindowPlacement placement;
    placement.flags = archive.read_int32();
    placement.length = archive.read_int32();
    placement.max_position.x = archive.read_int32();
    placement.max_position.y = archive.read_int32();
    placement.min_position.x = archive.read_int32();
    placement.min_position.y = archive.read_int32();
    placement.normal_position.left = archive.read_int32();
    placement.normal_position.top = archive.read_int32();
    placement.normal_position.right = archive.read_int32();
    placement.normal_position.bottom = archive.read_int32();
    placement.show_command = archive.read_int32();
    return placement;
}

void TrackPlacement(QWidget* window) {
    if (window != nullptr && FindTracker(window) == nullptr) new PlacementTracker(window);
}

WindowPlacement GetWindowPlacement(const QWidget* window) {
    WindowPlacement placement;
    if (window == nullptr) return placement;
    const QRect normal = NormalGeometry(window);
    placement.normal_position = {normal.left(), normal.top(), normal.left() + normal.width(),
                                 normal.top() + normal.height()};
    if (window->isHidden()) placement.show_command = SW_HIDE;
    else if (window->isMinimized()) placement.show_command = SW_SHOWMINIMIZED;
    else if (window->isMaximized()) placement.show_command = SW_SHOWMAXIMIZED;
    else placement.show_command = SW_SHOWNORMAL;
    return placement;
}

void SetWindowPlacement(QWidget* window, const WindowPlacement& placement) {
    if (window == nullptr) return;
    TrackPlacement(window);
    if (const std::optional<QRect> sane = SaneNormalRect(placement.normal_position)) {
        const QRect normal = *sane;
        if ((window->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)) != 0) {
            window->setWindowState(window->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
        }
        window->setGeometry(normal);
        FindTracker(window)->set_normal(normal);
    }
    switch (placement.show_command) {
    case SW_HIDE: window->hide(); break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE: window->showMinimized(); break;
    case SW_SHOWMAXIMIZED: window->showMaximized(); break;
    default: window->showNormal(); break;
    }
}

}  // namespace platform::ui

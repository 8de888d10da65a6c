#pragma once
// Menu and tool-bar commands by numeric id.  Every window that reacts to
// commands is a CommandTarget; the router offers a command to an ordered
// chain of targets (explorer bar, plug-in windows, active child, frame,
// application) and the first target with a handler wins.  Menu and tool-bar
// entries are QActions bound to ids: triggering one executes the command,
// and their enabled, checked and text states come from the update handlers,
// which run when a menu opens and on an idle timer.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QMenu;
class QTimer;

namespace platform::ui {

// The state an update handler sets for one command.  A state that no
// handler touched is left as the action has it.
class CommandUI {
public:
    explicit CommandUI(int id) : id_(id) {}

    int id() const noexcept { return id_; }
    void Enable(bool enable = true) { enabled_ = enable; }
    // 0 unchecked, 1 checked (2, indeterminate, is shown as checked).
    void SetCheck(int check = 1) { checked_ = check; }
    void SetText(const QString& text) { text_ = text; }

    const std::optional<bool>& enabled() const noexcept { return enabled_; }
    const std::optional<int>& checked() const noexcept { return checked_; }
    const std::optional<QString>& text() const noexcept { return text_; }

private:
    int id_;
    std::optional<bool> enabled_;
    std::optional<int> checked_;
    std::optional<QString> text_;
};

// A window or object that handles commands.  Handlers are registered by id
// (in place of a message map); a target that forwards to inner targets
// first overrides OnCmdMsg and calls the base version last.
class CommandTarget {
public:
    virtual ~CommandTarget() = default;

    // Executes the command (ui == nullptr) or updates its state (ui set).
    // Returns true when this target has a handler for the id.  A command
    // handler without an update handler counts as an update that enables
    // the command.
    virtual bool OnCmdMsg(int id, CommandUI* ui);

protected:
    void OnCommand(int id, std::function<void()> handler);
    // One handler for the ids first..last; it receives the id.
    void OnCommandRange(int first, int last, std::function<void(int)> handler);
    void OnUpdateCommand(int id, std::function<void(CommandUI&)> handler);
    void OnUpdateCommandRange(int first, int last, std::function<void(CommandUI&)> handler);

private:
    struct RangeHandler {
        int first;
        int last;
        std::function<void(int)> handler;
    };
    struct RangeUpdate {
        int first;
        int last;
        std::function<void(CommandUI&)> handler;
    };
    std::map<int, std::function<void()>> commands_;
    std::vector<RangeHandler> command_ranges_;
    std::map<int, std::function<void(CommandUI&)>> updates_;
    std::vector<RangeUpdate> update_ranges_;
};

class CommandRouter : public QObject {
    Q_OBJECT
public:
    // A link of the chain: asked for its targets at every routing, so that
    // the plug-in windows and the active child are always the current ones.
    // Null entries in the returned list are skipped.
    using TargetSource = std::function<std::vector<CommandTarget*>()>;

    explicit CommandRouter(QObject* parent = nullptr);
    ~CommandRouter() override;

    // Appends to the chain, in routing order.
    void AddTarget(CommandTarget* target);
    void AddTargetSource(TargetSource source);
    void ClearChain();
    // Commands with ids first..last skip the chain and go to this target
    // alone (for example the application's file commands).
    void AddDirectRoute(int first, int last, CommandTarget* target);

    // The targets a command would be offered to, in order.
    std::vector<CommandTarget*> Chain() const;

    // Offers the command to the chain; true when a target handled it.
    bool Execute(int id);
    // Runs the update handlers for the id (first handler wins).  When no
    // target handles the id at all, the command is disabled.
    CommandUI Update(int id);

    // Binds an action to a command id: triggering it executes the command,
    // and updates set its enabled, checked and text states.  The action is
    // not owned.
    void BindAction(QAction* action, int id);
    // A new action bound to the id; status tip and tool tip come from a
    // prompt "status text\ntool tip" when one is given.
    QAction* CreateAction(const QString& text, int id, QObject* parent, const QString& prompt = {});
    // The id bound to an action, or -1.
    static int CommandId(const QAction* action);

    // Updates the menu's bound actions each time it is about to show,
    // including entries an update handler adds while the menu is rebuilt.
    void BindMenu(QMenu* menu);

    // Runs the update handlers of every bound action.
    void UpdateActions();
    // Updates the bound actions from a timer while the event loop is idle;
    // an interval of 0 stops it.
    void SetIdleUpdateInterval(int milliseconds);

private:
    void Apply(QAction* action, const CommandUI& ui);
    void UpdateMenu(QMenu* menu);

    struct DirectRoute {
        int first;
        int last;
        CommandTarget* target;
    };
    std::vector<TargetSource> chain_;
    std::vector<DirectRoute> direct_routes_;
    std::vector<QPointer<QAction>> actions_;
    QTimer* idle_timer_ = nullptr;
};

}  // namespace platform::ui

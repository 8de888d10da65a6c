/*
 * Carries integer command ids from menu items and other actions to the handlers registered for
 * them, and brings the handlers' view of each command back to the action. Both directions go
 * through OnCmdMsg: a null CommandUI runs the command, a non-null one asks for its state. The
 * router consults its direct routes first and then the chain of targets, where the first target to
 * return true ends the search. Bound actions carry their id in a dynamic property, which links
 * triggering to Execute and refreshing to Update and Apply. Targets are held as raw pointers, so
 * they must outlive their registration here.
 */
#include "platform/ui/command_router.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

#include <algorithm>

namespace platform::ui {

namespace {
constexpr const char* COMMAND_ID_PROPERTY = "sorvaneCommandId";
}

// An exact id wins over a range, and ranges are tried in the order they were registered. With a
// handler for 105 and a range 100 to 199, id 105 runs the single handler while 150 runs the range
// handler, which is passed 150. False lets the router go on to the next target.
bool CommandTarget::OnCmdMsg(int id, CommandUI* ui) {
    if (ui == nullptr) {
        if (auto it = commands_.find(id); it != commands_.end()) {
            it->second();
            return true;
        }
        for (const auto& range : command_ranges_) {
            if (id >= range.first && id <= range.last) {
                range.handler(id);
                return true;
            }
        }
        return false;
    }
    if (auto it = updates_.find(id); it != updates_.end()) {
        it->second(*ui);
        return true;
    }
    for (const auto& range : update_ranges_) {
        if (id >= range.first && id <= range.last) {
            range.handler(*ui);
            return true;
        }
    }
    // A command with a handler but no update handler is simply available.
    const bool has_command = commands_.contains(id) ||
                             std::any_of(command_ranges_.begin(), command_ranges_.end(),
                                         [id](const RangeHandler& r) { return id >= r.first && id <= r.last; });
    if (has_command) {
        ui->Enable(true);
        return true;
    }
    return false;
}

// A second registration for the same id replaces the first, whereas ranges accumulate and the
// earliest matching one wins.
void CommandTarget::OnCommand(int id, std::function<void()> handler) { commands_[id] = std::move(handler); }

void CommandTarget::OnCommandRange(int first, int last, std::function<void(int)> handler) {
    command_ranges_.push_back({first, last, std::move(handler)});
}

void CommandTarget::OnUpdateCommand(int id, std::function<void(CommandUI&)> handler) {
    updates_[id] = std::move(handler);
}

void CommandTarget::OnUpdateCommandRange(int first, int last, std::function<void(CommandUI&)> handler) {
    update_ranges_.push_back({first, last, std::move(handler)});
}

CommandRouter::CommandRouter(QObject* parent) : QObject(parent) {}

CommandRouter::~CommandRouter() = default;

void CommandRouter::AddTarget(CommandTarget* target) {
    chain_.push_back([target] { return std::vector<CommandTarget*>{target}; });
}

void CommandRouter::AddTargetSource(TargetSource source) { chain_.push_back(std::move(source)); }

void CommandRouter::ClearChain() {
    chain_.clear();
    direct_routes_.clear();
}

void CommandRouter::AddDirectRoute(int first, int last, CommandTarget* target) {
    direct_routes_.push_back({first, last, target});
}

// Every source is called again on each request, so the targets follow the current state; null
// entries are dropped, and registration order is the priority.
std::vector<CommandTarget*> CommandRouter::Chain() const {
    std::vector<CommandTarget*> targets;
    for (const auto& source : chain_) {
        for (CommandTarget* target : source()) {
            if (target != nullptr) targets.push_back(target);
        }
    }
    return targets;
}

bool CommandRouter::Execute(int id) {
    // The first matching direct route is final: if its target is null or declines, the command
    // counts as unhandled and the chain is not asked.
    for (const auto& route : direct_routes_) {
        if (id >= route.first && id <= route.last) {
            return route.target != nullptr && route.target->OnCmdMsg(id, nullptr);
        }
    }
    // The chain is taken afresh: a handler may mount or dismount plug-ins.
    for (CommandTarget* target : Chain()) {
        if (target->OnCmdMsg(id, nullptr)) return true;
    }
    return false;
}

CommandUI CommandRouter::Update(int id) {
    CommandUI ui(id);
    for (const auto& route : direct_routes_) {
        if (id >= route.first && id <= route.last) {
            if (route.target == nullptr || !route.target->OnCmdMsg(id, &ui)) ui.Enable(false);
            return ui;
        }
    }
    for (CommandTarget* target : Chain()) {
        if (target->OnCmdMsg(id, &ui)) return ui;
    }
    // A command that nobody answers for is shown disabled.
    ui.Enable(false);
    return ui;
}

void CommandRouter::BindAction(QAction* action, int id) {
    if (action == nullptr) return;
    const bool bound_before = action->property(COMMAND_ID_PROPERTY).isValid();
    action->setProperty(COMMAND_ID_PROPERTY, id);
    // Binding again only changes the id; a second connection would run the command twice per
    // trigger.
    if (bound_before) return;
    actions_.emplace_back(action);
    connect(action, &QAction::triggered, this, [this, action] {
        // The id is read at trigger time, so a later rebinding takes effect.
        const int command = CommandId(action);
        if (command >= 0) Execute(command);
    });
}

QAction* CommandRouter::CreateAction(const QString& text, int id, QObject* parent, const QString& prompt) {
    auto* action = new QAction(text, parent);
    if (!prompt.isEmpty()) {
        // "Open a file\nOpen" gives the status tip "Open a file" and the tool tip "Open"; without
        // a line break the tool tip is not set.
        const qsizetype cut = prompt.indexOf(u'\n');
        action->setStatusTip(cut < 0 ? prompt : prompt.left(cut));
        if (cut >= 0) action->setToolTip(prompt.mid(cut + 1));
    }
    BindAction(action, id);
    return action;
}

int CommandRouter::CommandId(const QAction* action) {
    if (action == nullptr) return -1;
    const QVariant value = action->property(COMMAND_ID_PROPERTY);
    return value.isValid() ? value.toInt() : -1;
}

void CommandRouter::BindMenu(QMenu* menu) {
    if (menu == nullptr) return;
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateMenu(menu); });
}

void CommandRouter::UpdateMenu(QMenu* menu) {
    // An update handler may rebuild this very menu (the plug-in entries of
    // "&View" and "&Project"), so the actions are re-read after each update
    // and every action is updated once.
    // Deleted actions drop out of `done` by themselves (QPointer), so a new
    // action at a recycled address is not mistaken for an updated one.
    std::vector<QPointer<QAction>> done;
    for (bool changed = true; changed;) {
        changed = false;
        const QList<QAction*> current = menu->actions();
        for (QAction* action : current) {
            if (std::any_of(done.begin(), done.end(), [action](const QPointer<QAction>& d) { return d == action; }))
                continue;
            done.emplace_back(action);
            const int id = CommandId(action);
            if (id >= 0) {
                Apply(action, Update(id));
                // The old list may now hold pointers to deleted actions, so it is abandoned before
                // the next one is touched.
                if (menu->actions() != current) {
                    changed = true;
                    break;
                }
            }
        }
    }
}

void CommandRouter::Apply(QAction* action, const CommandUI& ui) {
    // Values the handler left unset keep the action's present state.
    if (ui.enabled()) action->setEnabled(*ui.enabled());
    if (ui.checked()) {
        // Qt ignores setChecked on an action that is not checkable, so this must come first.
        action->setCheckable(true);
        action->setChecked(*ui.checked() != 0);
    }
    if (ui.text()) action->setText(*ui.text());
}

void CommandRouter::UpdateActions() {
    std::erase_if(actions_, [](const QPointer<QAction>& a) { return a.isNull(); });
    // Copy: an update handler may create or delete actions.
    const std::vector<QPointer<QAction>> actions = actions_;
    for (const QPointer<QAction>& action : actions) {
        if (action.isNull()) continue;
        const int id = CommandId(action);
        if (id < 0) continue;
        const CommandUI ui = Update(id);
        // The update handler may have deleted this very action.
        if (!action.isNull()) Apply(action, ui);
    }
}

void CommandRouter::SetIdleUpdateInterval(int milliseconds) {
    if (milliseconds <= 0) {
        if (idle_timer_ != nullptr) idle_timer_->stop();
        return;
    }
    // The timer is created and connected once; later calls restart it with the new interval.
    if (idle_timer_ == nullptr) {
        idle_timer_ = new QTimer(this);
        connect(idle_timer_, &QTimer::timeout, this, &CommandRouter::UpdateActions);
    }
    idle_timer_->start(milliseconds);
}

}  // namespace platform::ui

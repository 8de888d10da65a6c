/*
 * Checks how commands and update requests find their target in a chain. The fixture builds the
 * chain in a fixed order (explorer, plug-ins, active child, frame, application), and its recorders
 * append to one shared log, so comparing the log shows which target ran and in what order. The
 * last two tests bring small targets of their own and look at the state of the actions instead,
 * after a direct update or after a menu is about to show.
 */
#include "platform/ui/command_router.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::ui::CommandRouter;
using platform::ui::CommandTarget;
using platform::ui::CommandUI;

// A target that records, under its name, every command and update it sees.
class Recorder : public CommandTarget {
public:
    // The log is held by reference and must outlive the recorder. The handlers registered below
    // capture the recorder's address, so it has to stay where it was built while its ids can be
    // routed.
    Recorder(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}

    void Handle(int id) {
        OnCommand(id, [this, id] { log_.push_back(name_ + " runs " + std::to_string(id)); });
    }
    void HandleUpdate(int id, bool enable, int check = -1) {
        // With the default check of -1 the handler sets the enabled state alone; 0 and 1 are
        // passed on as the check state.
        OnUpdateCommand(id, [this, enable, check](CommandUI& ui) {
            log_.push_back(name_ + " updates " + std::to_string(ui.id()));
            ui.Enable(enable);
            if (check >= 0) ui.SetCheck(check);
        });
    }
    void HandleRange(int first, int last) {
        OnCommandRange(first, last, [this](int id) { log_.push_back(name_ + " range " + std::to_string(id)); });
    }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

// A target that offers every command to an inner target before its own
// handlers, as a window does with its bars.
class Forwarder : public Recorder {
public:
    Forwarder(std::string name, std::vector<std::string>& log, CommandTarget& inner)
        : Recorder(std::move(name), log), inner_(inner) {}
    bool OnCmdMsg(int id, CommandUI* ui) override {
        // Once the inner target takes the id, the short circuit keeps this object's own handlers
        // from being tried. The base class is named because an unqualified call would recurse into
        // this override.
        return inner_.OnCmdMsg(id, ui) || CommandTarget::OnCmdMsg(id, ui);
    }

private:
    CommandTarget& inner_;
};

struct Chain : ::testing::Test {
    // Declared before the recorders, which bind a reference to it as they are built in declaration
    // order.
    std::vector<std::string> log;
    Recorder explorer{"explorer", log};
    Recorder plugin1{"plugin1", log};
    Recorder plugin2{"plugin2", log};
    Recorder child{"child", log};
    Recorder frame{"frame", log};
    Recorder app{"app", log};
    std::vector<CommandTarget*> plugins{&plugin1, &plugin2};
    CommandTarget* active_child = &child;
    CommandRouter router;

    Chain() {
        router.AddTarget(&explorer);
        // A source is a callback that is asked again at routing time, so a change to `plugins` or
        // `active_child` takes effect with the next command.
        router.AddTargetSource([this] { return plugins; });
        // With no child open this yields a list of one null pointer, which the router has to skip.
        router.AddTargetSource([this] { return std::vector<CommandTarget*>{active_child}; });
        router.AddTarget(&frame);
        router.AddTarget(&app);
    }
};

TEST_F(Chain, FirstHandlerInChainOrderWins) {
    // Each row: which targets handle the id, and who must run it.
    plugin2.Handle(100);
    frame.Handle(100);
    app.Handle(100);
    child.Handle(200);
    app.Handle(200);
    explorer.Handle(300);
    plugin1.Handle(300);
    app.Handle(400);

    // 100 passes explorer and plugin1 and stops at plugin2, ahead of frame and app. 300 stops at
    // the explorer although plugin1 has it too. 500 has no handler, so Execute returns false and
    // the log gains no line.
    EXPECT_TRUE(router.Execute(100));
    EXPECT_TRUE(router.Execute(200));
    EXPECT_TRUE(router.Execute(300));
    EXPECT_TRUE(router.Execute(400));
    EXPECT_FALSE(router.Execute(500));
    EXPECT_EQ(log, (std::vector<std::string>{"plugin2 runs 100", "child runs 200", "explorer runs 300", "app runs 400"}));
}

TEST_F(Chain, ChainIsTakenAtEachRouting) {
    plugin2.Handle(100);
    child.Handle(100);
    frame.Handle(100);
    // The same id is routed three times while the chain shrinks, so it moves from plugin2 to the
    // child and then to the frame.
    router.Execute(100);
    plugins = {&plugin1, nullptr};  // plug-in 2 dismounted; null windows are skipped
    router.Execute(100);
    active_child = nullptr;  // no child open
    router.Execute(100);
    EXPECT_EQ(log, (std::vector<std::string>{"plugin2 runs 100", "child runs 100", "frame runs 100"}));
}

TEST_F(Chain, UpdateStopsAtFirstTargetWithHandlerAndDisablesUnhandled) {
    child.HandleUpdate(10, false, 1);
    frame.HandleUpdate(10, true, 0);  // shadowed by the child
    frame.Handle(20);                 // a handler alone enables its command
    app.HandleUpdate(30, true);

    const CommandUI u10 = router.Update(10);
    // The enabled state is an optional; its presence is asserted before it is dereferenced below.
    ASSERT_TRUE(u10.enabled().has_value());
    EXPECT_FALSE(*u10.enabled());
    EXPECT_EQ(u10.checked(), 1);
    EXPECT_EQ(router.Update(20).enabled(), true);
    EXPECT_EQ(router.Update(30).enabled(), true);
    EXPECT_EQ(router.Update(40).enabled(), false);  // nobody handles it
    // Id 20 leaves no line here: asking for its state must not run its command handler.
    EXPECT_EQ(log, (std::vector<std::string>{"child updates 10", "app updates 30"}));
}

TEST_F(Chain, ForwardingTargetOffersInnerTargetFirst) {
    Recorder bar{"bar", log};
    Forwarder window{"window", log, bar};
    // The window takes the child's place in the chain. Id 1 goes through it to the bar; id 2 is
    // unknown to the bar and falls back to the window's own handler.
    active_child = &window;
    bar.Handle(1);
    window.Handle(1);
    window.Handle(2);
    router.Execute(1);
    router.Execute(2);
    EXPECT_EQ(log, (std::vector<std::string>{"bar runs 1", "window runs 2"}));
}

TEST_F(Chain, RangesAndDirectRoutes) {
    app.HandleRange(57616, 57631);  // the recent-file entries
    explorer.Handle(35003);
    app.Handle(35003);
    // In the chain the explorer would take 35003 before the application; the direct route bypasses
    // that order.
    router.AddDirectRoute(35003, 35004, &app);
    router.AddDirectRoute(57616, 57631, &app);

    EXPECT_TRUE(router.Execute(57620));
    EXPECT_TRUE(router.Execute(35003));   // straight to the application, past the explorer
    EXPECT_FALSE(router.Execute(35004));  // routed directly, and the application has no handler
    EXPECT_EQ(log, (std::vector<std::string>{"app range 57620", "app runs 35003"}));
}

TEST_F(Chain, ActionsExecuteAndFollowUpdates) {
    bool visible = true;
    struct Toggle : CommandTarget {
        explicit Toggle(bool& v) {
            OnCommand(35009, [&v] { v = !v; });
            OnUpdateCommand(35009, [&v](CommandUI& ui) { ui.SetCheck(v ? 1 : 0); });
        }
    } toggle(visible);
    router.AddTarget(&toggle);

    // The text before the line break becomes the status tip, the text after it the tool tip.
    QAction* action = router.CreateAction("&Toolbar", 35009, &router, "Show or hide the toolbar\nToggle ToolBar");
    QAction* orphan = router.CreateAction("Nothing", 999, &router);
    EXPECT_EQ(CommandRouter::CommandId(action), 35009);
    EXPECT_EQ(action->statusTip(), "Show or hide the toolbar");
    EXPECT_EQ(action->toolTip(), "Toggle ToolBar");

    router.UpdateActions();
    EXPECT_TRUE(action->isChecked());
    EXPECT_TRUE(action->isEnabled());
    EXPECT_FALSE(orphan->isEnabled());

    // Triggering runs the command handler, which flips `visible`; the next UpdateActions sets the
    // check mark from that value.
    action->trigger();
    EXPECT_FALSE(visible);
    router.UpdateActions();
    EXPECT_FALSE(action->isChecked());
}

TEST_F(Chain, MenuUpdateCoversEntriesAddedByTheRebuild) {
    // Like the "&View" rebuild: the update handler of the first entry
    // replaces the entries after it; the new entries are updated too.
    QMenu menu;
    struct Rebuilder : CommandTarget {
        Rebuilder(QMenu& m, CommandRouter& r) {
            OnUpdateCommand(1, [&m, &r](CommandUI& ui) {
                ui.Enable(true);
                const QList<QAction*> actions = m.actions();
                // Starts at 1 because entry 0 is the one whose update handler is running. The loop
                // walks a copy of the list, so removals do not shift its indexes.
                for (qsizetype i = 1; i < actions.size(); ++i) {
                    m.removeAction(actions[i]);
                    // removeAction merely detaches the action from the menu, so it is deleted
                    // separately.
                    delete actions[i];
                }
                m.addAction(r.CreateAction("plug-in entry", 2, &m));
            });
            OnUpdateCommand(2, [](CommandUI& ui) { ui.Enable(false); });
        }
    } rebuilder(menu, router);
    router.AddTarget(&rebuilder);
    menu.addAction(router.CreateAction("first", 1, &menu));
    menu.addAction(router.CreateAction("old entry", 3, &menu));
    router.BindMenu(&menu);

    emit menu.aboutToShow();
    // One opening turns [first, old entry] into [first, plug-in entry]. The new entry being
    // disabled shows that the handler of id 2 ran during that same opening.
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions()[1]->text(), "plug-in entry");
    EXPECT_FALSE(menu.actions()[1]->isEnabled());
    emit menu.aboutToShow();  // a second opening rebuilds again without trouble
    EXPECT_EQ(menu.actions().size(), 2);
}

}  // namespace

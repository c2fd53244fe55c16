// The queues of waiting presses as tables of event orders: the oldest first,
// the newest dropped when full, and a press of a key bound both to a menu
// action and to an order settled as one action, whichever queue reaches it
// first and whatever the menu does in between.
#include "src/keys/press_queue.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace wk;

namespace {

constexpr ActionSet kUp = action_bit(KeyAction::up), kMenu = action_bit(KeyAction::menu),
                    kStay = action_bit(KeyAction::stay);

// Plays steps written as words and returns what the takes got, a letter
// each: m (menu), u (up), t (stay), - (nothing).
//   +m +u +t   a press of the menu key, of up, of stay
//   +s         a press of one key bound to up and to stay
//   open shut  the menu as the passes find it
//   M O        a pass takes the oldest menu press, the oldest order press
std::string play(const std::string& steps) {
    PressQueues q;
    bool open = false;
    std::string out;
    std::istringstream words(steps);
    for (std::string w; words >> w;) {
        if (w == "+m")
            add_press(q, kMenu, false);
        else if (w == "+u")
            add_press(q, kUp, false);
        else if (w == "+t")
            add_press(q, kStay, false);
        else if (w == "+s")
            add_press(q, kUp | kStay, false);
        else if (w == "open")
            open = true;
        else if (w == "shut")
            open = false;
        else if (w == "M" || w == "O") {
            std::optional<Press> p = w == "M" ? take_menu_press(q, open) : take_order_press(q, open);
            if (!p)
                out += '-';
            else if (w == "O")
                out += 't';
            else
                out += first_action(p->actions, kMenuActions) == KeyAction::menu ? 'm' : 'u';
        } else {
            ADD_FAILURE() << "unknown step " << w;
        }
    }
    return out;
}

}  // namespace

TEST(PressQueues, EventOrders) {
    struct Case {
        const char* what;
        const char* steps;
        const char* taken;
    } cases[] = {
        {"oldest first, each queue on its own", "+u +t +m +t M M O O O", "umtt-"},
        {"empty queues give nothing", "M O", "--"},
        {"a menu press is no order and an order no menu press", "+u O +t M", "-u"},
        {"shared, menu closed, the orders first: the order's", "+s O M", "t-"},
        {"shared, menu open, the orders first: the menu's", "open +s O M", "-u"},
        {"shared behind an older menu press: waits for it", "+m +s O M open O M", "-m-u"},
        {"... which closes the menu: then the order's", "open +m +s O M shut O M", "-mt-"},
        {"shared, the menu first while closed: the copy is the order's", "+t +s O M open O", "tut"},
        {"shared, the menu first while open: the copy goes", "open +t +s O M O", "tu-"},
        {"a plain order behind a shared press waits with it", "+m +s +t O M O O", "-mt t"},
    };
    for (const Case& c : cases) {
        std::string want = c.taken;
        want.erase(std::remove(want.begin(), want.end(), ' '), want.end());
        EXPECT_EQ(play(c.steps), want) << c.what;
    }
}

TEST(PressQueues, AFullQueueDropsTheNewest) {
    std::string steps;
    for (size_t i = 0; i < kQueuedPresses; ++i) steps += "+u ";
    steps += "+m ";
    for (size_t i = 0; i <= kQueuedPresses; ++i) steps += "M ";
    EXPECT_EQ(play(steps), std::string(kQueuedPresses, 'u') + "-");
}

TEST(PressQueues, ASharedPressMeetingAFullQueueWaitsOnlyInTheOther) {
    std::string steps;
    for (size_t i = 0; i < kQueuedPresses; ++i) steps += "+t ";
    steps += "open +s ";
    for (size_t i = 0; i < kQueuedPresses; ++i) steps += "O ";
    steps += "O M";
    // Not shared: the menu's outright, though the menu queue sees it alone.
    EXPECT_EQ(play(steps), std::string(kQueuedPresses, 't') + "-u");
}

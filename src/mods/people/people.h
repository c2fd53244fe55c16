// The state the whole people subsystem shares: the one People record, the
// records it holds, and the fixed tables of orders, task states and spawn
// slots. Behaviour lives in the files beside this one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "src/lib/entity.h"
#include "src/lib/text_file.h"  // Fingerprint

namespace wk {

// What standing task a bodyguard was last given.
enum TaskState : uint8_t {
    kTaskNone = 0,     // the next upkeep tick gives one
    kTaskFollow1 = 1,  // 1..3: following at that move speed
    kTaskFollow2 = 2,
    kTaskFollow3 = 3,
    kTaskHold = 4,      // holding its position or standing guard on its post
    kTaskWalkBack = 5,  // walking back to its post
};

// The orders a bodyguard can be given; the log prints them by name.
enum class Order : uint8_t { Stay = 0, Follow = 1, Arm = 2, Post = 3 };
const char* order_name(Order o);

// One live bodyguard, hired or manning a post.
struct Bodyguard {
    std::optional<EntityHandle> target;  // the foe it was last told to fight
    std::optional<EntityHandle> ride;    // the vehicle it shares with the player
    std::optional<uint64_t> post;        // index into posts; post guards only
    OptTime last_task;                   // last standing, following or fighting task
    OptTime stuck_since;                 // standing still while far from the player
    OptTime last_teleport;               // last moved next to the player
    OptTime board_wait;                  // the player sits in a vehicle without it
    OptTime leave_since;                 // told to get out of the shared vehicle
    OptTime down_since;                  // dead or dying; set means down
    OptTime walk_back_since;             // post guard told to walk back
    OptTime off_spot_since;              // a follower standing slow away from its formation spot
    EntityHandle ped;
    float last_distance = 0.0f;  // distance to the player at the previous tick
    bool staying = false;
    bool off_post = false;  // a post guard an order took off its post
    bool weapon_out = true;
    uint8_t task = kTaskNone;  // TaskState
    uint32_t follow_slot = 0;  // the formation slot its follow task was given for
    uint8_t turned_count = 0;  // ticks in a row in combat with the player, saturating

    bool is_post_guard() const { return post.has_value(); }
    bool active() const { return !down_since.has_value(); }
};

// One guard post; also one line of guard-posts.txt.
struct GuardPost {
    Vec3 pos;
    uint64_t model = 0;
    uint64_t loadout = 0;  // above 3 means 3
    float heading = 0.0f;
    friend bool operator==(const GuardPost&, const GuardPost&) = default;
};

// One hired bodyguard as remembered across runs; also one line of bodyguards.txt.
struct HireRecord {
    EntityHandle ped;
    uint64_t model = 0;
    uint64_t loadout = 0;
    uint32_t pid = 0;  // process that made `ped`; another id means an earlier run
    friend bool operator==(const HireRecord&, const HireRecord&) = default;
};

// A foe may be everybody's (a threat) and his post's (a stranger who would
// not leave) at once; each part lasts by its own rule (threats.h).
struct Foe {
    EntityHandle ped;
    // Last time it acted as a threat; unset while it is only a post's foe.
    OptTime seen;
    // Set for a stranger who would not leave: the post (index into posts)
    // whose guard fights him, for as long as he keeps within its reach.
    std::optional<uint64_t> post = std::nullopt;
    TimePoint at_post{};  // last time he was seen within that post's reach
};

struct ToldOff {
    EntityHandle ped;
    TimePoint at;  // when it was told to leave a post
};

// How long to hold back from making something the game did not make.
struct BackOff {
    OptTime until;      // not tried before this; unset: any time
    Duration wait = 0;  // the last wait given; 0: no failure since the last success
};

// A remembered hire's back-off, found by the hire's record.
struct HireBackOff {
    HireRecord hire;
    BackOff back_off;
};

// A model that did not load within a whole wait, held back as a model.
struct ModelBackOff {
    uint64_t model = 0;
    BackOff back_off;
};

// One wait the upkeep made.
struct WaitSpan {
    TimePoint started{};
    TimePoint ended{};
};

// How the passes may wait for models to load (model_waits.h).
struct ModelWaits {
    std::vector<ModelBackOff> models;  // one per model that failed to load lately
    OptTime rest_until;                // no wait the upkeep asks for starts before this
    OptTime rest_after_pass;           // the current pass's rest, from the next pass on
    std::vector<WaitSpan> minute;      // the upkeep's waits that ended within the last minute
    Duration spent = 0;                // waited since the current upkeep pass began
    // That pass's now and the clock reading when it began: the waits' own
    // time is the pass's, moved on by the frames yielded since.
    TimePoint pass_now{};
    TimePoint pass_started{};
};

// A save file as this run found it. One that is there but could not be read
// is never replaced until a read works; its list holds this run's changes.
// How far this run's newest text of a save file is from the disk.
enum class SavePending : uint8_t {
    none,     // the file holds it
    replace,  // the temporary holds it; only its replace of the file is left
    write,    // only memory holds it: the whole save is done again
};

struct SaveFileState {
    // Which copy the load takes is not decided yet: the file, its temporary
    // or the note beside it could not be read. Nothing is written meanwhile
    // but a dismissal of everybody.
    bool unread = false;
    bool warned_unread = false;  // the log has said so, this time
    bool dismissed = false;      // all were dismissed while unread: the unread copies' records are not wanted
    SavePending pending = SavePending::none;
    uint8_t warned_step = 0;  // the failed save step the log has told of (0: none since the last save that worked)
    OptTime next_retry;       // when a waiting save is tried again
    // The note of the file as it stands (what a temporary put down now
    // replaces), and the note on the disk beside the temporary ("" for none,
    // "?" when not known).
    std::string file_is;
    std::string note_on_disk = "?";
    Fingerprint temporary_print;  // of the text this run last put down as the temporary
};

// The module's one record of people, behind the people lock.
struct People {
    std::optional<EntityHandle> group;  // the group the module made for the player
    OptTime next_upkeep;
    OptTime next_group_sync;
    OptTime next_target_share;
    OptTime next_post_check;
    OptTime next_stranger_check;
    OptTime next_remake_check;
    OptTime first_upkeep;
    uint64_t last_peds_around = 0;
    uint64_t last_foes = 0;
    std::vector<Bodyguard> bodyguards;  // hired ones and post guards, in order of adding
    std::vector<Foe> foes;
    std::vector<ToldOff> told_off;
    std::optional<std::vector<GuardPost>> posts;  // empty optional: not loaded yet
    std::optional<std::vector<HireRecord>> hires;
    // Back-offs (back_off.h): one per hire that failed, and one per post by
    // index (missing entries mean none).
    std::vector<HireBackOff> hire_back_offs;
    std::vector<BackOff> post_back_offs;
    uint64_t next_post_to_man = 0;  // where the post pass's manning goes on
    ModelWaits model_waits;
    // Remembered hires whose make-again the limit of hired bodyguards refused
    // (the log says so once per hire and run).
    std::vector<HireRecord> limit_logged;
    SaveFileState posts_file;
    SaveFileState hires_file;
};

// Offsets from the player, (right, forward) in the player's own frame.
struct SpawnSlot {
    float right;
    float forward;
};
inline constexpr std::array<SpawnSlot, 7> kSpawnSlots{{
    {-1.4f, -1.2f},
    {1.4f, -1.2f},
    {-2.4f, -2.6f},
    {2.4f, -2.6f},
    {0.0f, -3.0f},
    {-3.4f, -0.2f},
    {3.4f, -0.2f},
}};
// Slots 7 and up form rings behind the first, each 3.0 farther back, so
// that no two followers share a spot however many follow. (Two spots of
// neighbouring rings are 1.17 apart at the least; at 2.0 a follower of the
// second ring would stand within 1.0 of one of the first.)
inline constexpr float kRingStep = 3.0f;
inline SpawnSlot spawn_slot(uint64_t n) {
    const SpawnSlot& first = kSpawnSlots[n % kSpawnSlots.size()];
    return SpawnSlot{first.right, first.forward - kRingStep * float(n / kSpawnSlots.size())};
}

// The most hired (non-post) bodyguards at once.
inline constexpr uint64_t kMaxHired = 7;

// A new Bodyguard with the creation values.
inline Bodyguard new_bodyguard(EntityHandle ped) {
    Bodyguard b;
    b.ped = ped;
    return b;
}

// The first bodyguard holding ped, or null.
Bodyguard* find_bodyguard(People& people, EntityHandle ped);
// Whether any bodyguard (down ones too) holds ped.
bool is_bodyguard_ped(const People& people, EntityHandle ped);

// Where each ped of a list stands in it, hashed: each lookup looks at a
// slot or two. Entries appended to the list later must be added too.
class HandleIndex {
public:
    HandleIndex() = default;
    template <typename List, typename Ped>
    HandleIndex(const List& list, Ped ped_of) {
        size(list.size());
        for (size_t i = 0; i < list.size(); ++i) add(ped_of(list[i]), uint32_t(i));
    }
    // The first place of ped in the list, or -1.
    int64_t find(EntityHandle ped) const;
    // Ped stands at place `at` (a later place of a ped already there is
    // not kept).
    void add(EntityHandle ped, uint32_t at);

private:
    struct Slot {
        EntityHandle ped;
        uint32_t at = 0;  // place + 1; 0: empty
    };
    void size(size_t entries);
    size_t home(EntityHandle ped) const;
    std::vector<Slot> slots_;  // a power of two, at least twice the entries
    size_t entries_ = 0;
    unsigned shift_ = 61;  // 64 less the bits of a slot's number
};

// The same question asked of many peds in one pass: the bodyguards' peds
// hashed once, each answer a slot or two. Valid while the list is unchanged.
class BodyguardPeds {
public:
    explicit BodyguardPeds(const People& people);
    bool holds(EntityHandle ped) const { return peds_.find(ped) >= 0; }

private:
    HandleIndex peds_;
};

}  // namespace wk

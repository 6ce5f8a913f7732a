// Capture of this frontend's input, the merge of several players' input per share mode, the
// prediction of missing input, and the answers to the core's queries.
#include <map>
#include <string>
#include <tuple>

#include "netplay_fixture.h"

#include <vantric.h>

namespace
{

std::map<std::tuple<unsigned, unsigned, unsigned, unsigned>, int16_t> pressed;

int16_t fake_state(unsigned port, unsigned device, unsigned index, unsigned id)
{
    auto it = pressed.find({port, device, index, id});
    return it == pressed.end() ? 0 : it->second;
}

netplay_input_entry *put(netplay_frame *f, uint32_t device, uint32_t client,
                         std::initializer_list<uint32_t> words)
{
    netplay_input_entry *e =
        netplay_input_entry_take(&f->actual[device], client, (uint32_t)words.size());
    uint32_t i = 0;
    for (uint32_t w : words)
        e->data[i++] = w;
    return e;
}

TEST(NetplayInput, LocalInputIsCapturedFromTheFrontendsPortsAndSent)
{
    raw_session s(false, NETPLAY_CONN_PLAYER);
    netplay_t *np = s.np;
    np->frontend_callbacks.state = fake_state;
    np->local_mode = NETPLAY_CONN_PLAYER;
    np->self_client = 1;
    np->local_frame = 7;
    np->local_slot = 7;
    np->device_types[2] = VEXA_DEVICE_JOYPAD;
    np->device_types[3] = VEXA_DEVICE_JOYPAD;
    np->device_types[4] = VEXA_DEVICE_ANALOG;
    np->device_types[5] = VEXA_DEVICE_KEYBOARD;
    np->self_devices = np->client_devices[1] = 0x3C;
    np->player_mask = 0x3;
    pressed.clear();
    pressed[{2, VEXA_DEVICE_JOYPAD, 0, 0}] = 1;     // device 2 reads the first joypad port, 2
    pressed[{3, VEXA_DEVICE_JOYPAD, 0, 15}] = 1;    // device 3 the next one, 3
    pressed[{4, VEXA_DEVICE_ANALOG, 1, 1}] = -2;    // right stick y
    pressed[{4, VEXA_DEVICE_JOYPAD, 0, 8}] = 1;     // a button of the analog pad
    pressed[{5, VEXA_DEVICE_KEYBOARD, 0, 'a'}] = 1; // 'a' has key index 46
    ASSERT_TRUE(netplay_capture_local_input(np, false));

    netplay_frame *f = &np->ring[7];
    EXPECT_TRUE(f->local_done);
    EXPECT_TRUE(f->client_done[1]);
    EXPECT_EQ(np->received_frame[1], 8u);
    EXPECT_EQ(netplay_input_entry_find(f->actual[2], 1, 1)->data[0], 0x1u);
    EXPECT_EQ(netplay_input_entry_find(f->actual[3], 1, 1)->data[0], 0x8000u);
    const netplay_input_entry *analog = netplay_input_entry_find(f->actual[4], 1, 3);
    EXPECT_EQ(analog->data[0], 0x100u);
    EXPECT_EQ(analog->data[2], 0xFFFE0000u);
    EXPECT_EQ(netplay_key_index('a'), 46u);
    for (auto [code, index] : {std::pair{0u, 0u},
                               {8u, 1u},
                               {37u, 0u},
                               {127u, 72u},
                               {256u, 73u},
                               {299u, 0u},
                               {300u, 114u},
                               {322u, 136u},
                               {323u, 0u},
                               {5000u, 0u}})
        EXPECT_EQ(netplay_key_index(code), index) << code;
    EXPECT_EQ(netplay_input_entry_find(f->actual[5], 1, 5)->data[1], 1u << (46 - 32));

    // The peer got the frame's input: 2 + 2 header words, 1 + 1 + 3 + 5 input words.
    std::string got = s.received();
    ASSERT_EQ(got.size(), 14u * 4);
    EXPECT_EQ(word_at(got, 0), (uint32_t)NETPLAY_CMD_INPUT);
    EXPECT_EQ(word_at(got, 2), 7u);

    // A second capture of the frame changes nothing; blocked input captures zeros.
    ASSERT_TRUE(netplay_capture_local_input(np, false));
    EXPECT_EQ(s.received(), "");
    np->local_frame = 8;
    np->local_slot = 8;
    ASSERT_TRUE(netplay_capture_local_input(np, true));
    EXPECT_EQ(netplay_input_entry_find(np->ring[8].actual[2], 1, 1)->data[0], 0u);
}

struct merge_case
{
    const char *what;
    uint32_t type;
    uint8_t share;
    std::vector<std::vector<uint32_t>> inputs; // one per client 1, 2, 3 ...
    std::vector<uint32_t> expected;
};

TEST(NetplayInput, SharedDevicesMergeByTheirShareMode)
{
    auto halves = [](int16_t lo, int16_t hi)
    { return (uint32_t)(uint16_t)lo | ((uint32_t)(uint16_t)hi << 16); };
    const merge_case cases[] = {
        {"one player is copied", VEXA_DEVICE_JOYPAD, 0x04, {{0x15}}, {0x15}},
        {"or", VEXA_DEVICE_JOYPAD, 0x04, {{0x1}, {0x4}}, {0x5}},
        {"xor", VEXA_DEVICE_JOYPAD, 0x08, {{0x3}, {0x6}}, {0x5}},
        {"vote, 2 of 3", VEXA_DEVICE_JOYPAD, 0x0C, {{0x3}, {0x1}, {0x2}}, {0x3}},
        {"vote, 2 of 4 is no majority", VEXA_DEVICE_JOYPAD, 0x0C, {{0x1}, {0x1}, {0}, {0}}, {0}},
        {"vote, 2 of 2", VEXA_DEVICE_JOYPAD, 0x0C, {{0x3}, {0x1}}, {0x1}},
        {"analog average truncates toward zero",
         VEXA_DEVICE_ANALOG,
         0x44,
         {{0, halves(-5, 10), 0}, {0, halves(2, 3), 0}},
         {0, halves(-1, 6), 0}},
        {"analog max takes the largest magnitude",
         VEXA_DEVICE_ANALOG,
         0x24,
         {{1, halves(-7, 5), halves(3, -3)}, {2, halves(5, -5), halves(-3, 3)}},
         {3, halves(-7, 5), halves(3, 3)}},
        {"keyboard words are all digital",
         VEXA_DEVICE_KEYBOARD,
         0x04,
         {{1, 2, 0, 0, 8}, {4, 0, 0, 16, 0}},
         {5, 2, 0, 16, 8}},
    };
    for (const merge_case &c : cases)
    {
        SCOPED_TRACE(c.what);
        raw_session s(true, NETPLAY_CONN_PLAYER);
        netplay_t *np = s.np;
        np->device_types[0] = c.type;
        np->device_share[0] = c.share;
        netplay_frame *f = &np->ring[3];
        ASSERT_TRUE(netplay_frame_prepare(np, f, 3));
        for (size_t i = 0; i < c.inputs.size(); i++)
        {
            uint32_t client = (uint32_t)i + 1;
            np->device_clients[0] |= 1u << client;
            np->received_frame[client] = 4;
            netplay_input_entry *e =
                netplay_input_entry_take(&f->actual[0], client, (uint32_t)c.inputs[i].size());
            std::copy(c.inputs[i].begin(), c.inputs[i].end(), e->data);
        }
        bool nonzero = false;
        for (uint32_t w : c.expected)
            nonzero = nonzero || w != 0;
        EXPECT_EQ(netplay_resolve_input(np, 3, false), nonzero); // the merge starts from zeros
        netplay_input_entry *m = f->merged[0];
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(std::vector<uint32_t>(m->data, m->data + m->words), c.expected);
        EXPECT_FALSE(netplay_resolve_input(np, 3, false)); // nothing changed since
    }
}

TEST(NetplayInput, MissingInputIsPredictedFromTheLastReceived)
{
    raw_session s(true, NETPLAY_CONN_PLAYER);
    netplay_t *np = s.np;
    np->device_types[0] = VEXA_DEVICE_JOYPAD;
    np->device_clients[0] = 0x2;
    np->received_frame[1] = 5; // input up to frame 4 arrived
    np->received_slot[1] = 5;
    ASSERT_TRUE(netplay_frame_prepare(np, &np->ring[4], 4));
    put(&np->ring[4], 0, 1, {0x31});
    netplay_frame *f = &np->ring[6];
    ASSERT_TRUE(netplay_frame_prepare(np, f, 6));
    netplay_resolve_input(np, 6, false);
    EXPECT_EQ(f->merged[0]->data[0], 0x31u);
    EXPECT_EQ(netplay_find_client_input(np, f, 0, 1)->data[0], 0x31u);

    // Predicting again keeps the previously predicted direction bits (4-7).
    np->ring[4].actual[0]->data[0] = 0xC2;
    netplay_resolve_input(np, 6, true);
    EXPECT_EQ(f->merged[0]->data[0], 0x32u);

    // A frame before the received cursor without real input contributes nothing.
    ASSERT_TRUE(netplay_frame_prepare(np, &np->ring[2], 2));
    netplay_resolve_input(np, 2, false);
    EXPECT_EQ(np->ring[2].merged[0]->data[0], 0u);
    EXPECT_EQ(netplay_find_client_input(np, &np->ring[2], 0, 1), nullptr);
}

TEST(NetplayInput, CoreQueriesAreAnsweredFromTheMergedInput)
{
    raw_session s(true, NETPLAY_CONN_PLAYER);
    netplay_t *np = s.np;
    np->device_types[0] = VEXA_DEVICE_JOYPAD;
    np->device_types[1] = VEXA_DEVICE_ANALOG;
    np->device_types[2] = VEXA_DEVICE_MOUSE;
    np->device_types[3] = VEXA_DEVICE_KEYBOARD;
    np->device_clients[0] = np->device_clients[1] = np->device_clients[2] = np->device_clients[3] =
        0x2;
    np->received_frame[1] = 10;
    np->run_slot = 9;
    netplay_frame *f = &np->ring[9];
    ASSERT_TRUE(netplay_frame_prepare(np, f, 9));
    put(f, 0, 1, {0x8005});
    put(f, 1, 1, {0x1, 0x0003FFFD, 0x80007FFF});
    put(f, 2, 1, {0x4, 0xFFF60014});
    put(f, 3, 1, {0, 1u << (46 - 32), 0, 0, 0});
    netplay_resolve_input(np, 9, false);

    struct
    {
        unsigned port, device, index, id;
        int16_t expected;
    } cases[] = {
        {0, VEXA_DEVICE_JOYPAD, 0, VEXA_DEVICE_ID_JOYPAD_MASK, (int16_t)0x8005},
        {0, VEXA_DEVICE_JOYPAD, 0, 2, 1},
        {0, VEXA_DEVICE_JOYPAD, 0, 1, 0},
        {1, VEXA_DEVICE_JOYPAD, 0, 0, 1}, // the analog pad's buttons
        {1, VEXA_DEVICE_ANALOG, 0, 0, -3},
        {1, VEXA_DEVICE_ANALOG, 0, 1, 3},
        {1, VEXA_DEVICE_ANALOG, 1, 1, (int16_t)0x8000},
        {1, VEXA_DEVICE_ANALOG, 2, 0, 0},
        {0, VEXA_DEVICE_MOUSE, 0, 0, 20}, // redirected to the mouse on device 2
        {2, VEXA_DEVICE_MOUSE, 0, 1, -10},
        {2, VEXA_DEVICE_MOUSE, 0, 2, 1},
        {0, VEXA_DEVICE_KEYBOARD, 0, 'a', 1},
        {3, VEXA_DEVICE_KEYBOARD, 0, 'b', 0},
        {3, VEXA_DEVICE_KEYBOARD, 0, 400, 0},
        {0, VEXA_DEVICE_LIGHTGUN, 0, 0, 0}, // no such device
        {16, VEXA_DEVICE_JOYPAD, 0, 0, 0},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(std::to_string(c.port) + "/" + std::to_string(c.device) + "/" +
                     std::to_string(c.id));
        EXPECT_EQ(netplay_input_state_lookup(np, c.port, c.device, c.index, c.id), c.expected);
    }
}

} // namespace

// Recording start-up with the built-in and a capturing record driver; stream keys stay out of logs.
#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/osd_msg.h"
#include "3_core/core_impl.h"
#include "5_host/drivers/recording.h"

#include <gtest/gtest.h>

#include <log/log.h>
#include <queues/message_queue.h>

#include <cstring>
#include <string>

namespace
{

// Collects all log text since the last clear, so a test can check both what was logged and what
// was not.
std::string logged;
void capture(const char *text)
{
    logged += text;
}

std::string seen_filename;
record_params seen;
int dummy_instance;
void *cap_init(const record_params *p)
{
    seen = *p;
    // The name is kept as a string of its own, so it can be compared after the start call has
    // returned.
    seen_filename = p->filename;
    return &dummy_instance;
}
// Only init and the name are filled in. recording_deinit is run with this driver as well, so it
// has to cope with the empty slots.
const record_driver_t capturing = {cap_init, nullptr, nullptr, nullptr, nullptr, "capture"};
// The list ends with a null entry.
const record_driver_t *const capture_list[] = {&capturing, nullptr};

// The frontend and recording states are shared by the process, so SetUp sets the flags a start
// depends on, and TearDown ends any recording before it takes away the log hook.
class Recording : public ::testing::Test
{
protected:
    void SetUp() override
    {
        st = frontend_state_get_ptr();
        st->core_type = CORE_TYPE_LIBRARY;
        st->recording_enabled = true;
        recording_state_get_ptr()->streaming_enabled = false;
        std::memset(&s, 0, sizeof s);
        // The local stream URL is built from this port, and two tests expect it in the result.
        s.uints.video_stream_port = 56400;
        logged.clear();
        verbosity_enable();
        log_set_debugger_output(capture);
    }
    void TearDown() override
    {
        recording_deinit();
        log_set_debugger_output(nullptr);
    }
    frontend_state_t *st = nullptr;
    settings_t s;
};

TEST_F(Recording, NullDriverFailsAfterNamingTheOutput)
{
    s.uints.video_record_quality = 6;
    // The output is chosen and logged before the driver is tried, so the log names a .webm file
    // although the start fails.
    EXPECT_FALSE(recording_init(&s));
    EXPECT_NE(logged.find("Recording to"), std::string::npos);
    EXPECT_NE(logged.find(".webm @"), std::string::npos);
    EXPECT_NE(logged.find("Failed to start recording."), std::string::npos);
    // Nothing was started, so there is nothing to end and the call returns false.
    EXPECT_FALSE(recording_deinit());

    // With recording switched off the start returns false too, but before any output is named.
    st->recording_enabled = false;
    logged.clear();
    EXPECT_FALSE(recording_init(&s));
    EXPECT_EQ(logged.find("Recording to"), std::string::npos);
}

// A recording that cannot start says so on screen, with the reason, not only in the log.
TEST_F(Recording, RefusalIsShownOnScreen)
{
    osd_msg_queue_init();
    // The first case has no usable driver. In the second the core renders through a hardware
    // context while GPU recording is off, and the message must name that setting.
    struct
    {
        unsigned hw_context;
        bool gpu_record;
        const char *reason;
    } cases[] = {{0, false, "no recording driver"}, {1, false, "Use GPU Recording"}};
    for (const auto &c : cases)
    {
        core_env_get()->hw_render.context_type = (vexa_hw_context_type)c.hw_context;
        s.bools.video_gpu_record = c.gpu_record;
        // A fresh queue for each case, so the count of one covers this start alone.
        osd_msg_queue_deinit();
        osd_msg_queue_init();
        EXPECT_FALSE(recording_init(&s));
        ASSERT_EQ(osd_msg_waiting_count(), 1u) << c.reason;
        // The queue's first message is in slot 1, not 0.
        std::string shown =
            osd_msg_queue_get()->elems[1]->msg ? osd_msg_queue_get()->elems[1]->msg : "";
        EXPECT_EQ(shown.rfind("Recording not started: ", 0), 0u) << shown;
        EXPECT_NE(shown.find(c.reason), std::string::npos) << shown;
    }
    // The core's state outlives the test; a context type left at 1 would make later starts refuse.
    core_env_get()->hw_render.context_type = (vexa_hw_context_type)0;
    osd_msg_queue_deinit();
}

TEST_F(Recording, OutputChoice)
{
    // The quality picks the container: 0 and 4 give .mkv, 5 gives .webm, 7 .gif and 9 .png.
    struct
    {
        unsigned quality;
        const char *ext;
    } exts[] = {{0, ".mkv"}, {4, ".mkv"}, {5, ".webm"}, {7, ".gif"}, {9, ".png"}};
    for (const auto &e : exts)
    {
        s.uints.video_record_quality = e.quality;
        ASSERT_TRUE(recording_init_with(&s, capture_list));
        EXPECT_EQ(seen_filename.substr(seen_filename.size() - std::strlen(e.ext)), e.ext);
        EXPECT_EQ(seen.channels, 2u);
        // Ends this recording so that the next row starts a new one with its own quality.
        recording_deinit();
    }
    // When streaming, the output is a URL and no longer a file with an extension.
    recording_state_get_ptr()->streaming_enabled = true;
    ASSERT_TRUE(recording_init_with(&s, capture_list));
    EXPECT_EQ(seen_filename, "udp://127.0.0.1:56400");
}

TEST_F(Recording, StreamKeyNeverLogged)
{
    const char *key = "live_123456_SECRETKEY";
    std::snprintf(s.arrays.twitch_stream_key, sizeof s.arrays.twitch_stream_key, "%s", key);
    s.uints.streaming_mode = 0;
    streaming_url_update(&s);
    // The key has to be in the URL here, or the checks that it is absent from the log would prove
    // nothing.
    EXPECT_NE(std::string(s.paths.video_stream_url).find(key), std::string::npos);

    recording_state_get_ptr()->streaming_enabled = true;
    ASSERT_TRUE(recording_init_with(&s, capture_list));
    EXPECT_EQ(seen_filename, s.paths.video_stream_url) << "the driver gets the real URL";
    EXPECT_NE(logged.find("Recording to"), std::string::npos);
    EXPECT_EQ(logged.find(key), std::string::npos) << logged;
    // The output text kept for display must hide the key just as the log does.
    EXPECT_EQ(std::string(recording_last_output_redacted()).find(key), std::string::npos);

    // An empty key leaves the URL; local mode builds it from the port.
    std::string before = s.paths.video_stream_url;
    // Mode 1 takes its key from this field; while it is empty the update leaves the earlier URL as
    // it was.
    s.arrays.youtube_stream_key[0] = '\0';
    s.uints.streaming_mode = 1;
    streaming_url_update(&s);
    EXPECT_EQ(before, s.paths.video_stream_url);
    s.uints.streaming_mode = 3;
    streaming_url_update(&s);
    EXPECT_STREQ(s.paths.video_stream_url, "udp://127.0.0.1:56400");
}

} // namespace

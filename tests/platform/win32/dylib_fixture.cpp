// A tiny library for the loader tests.
extern "C" __attribute__((visibility("default"))) int qv_fixture_answer(void)
{
    return 42;
}

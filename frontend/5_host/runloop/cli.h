// The command line: its options, the usage, version and features texts.
#ifndef QUORVANE_CLI_H
#define QUORVANE_CLI_H

struct frontend_state_t;
struct frontend_globals_t;

bool quorvane_parse_input(frontend_state_t *st, frontend_globals_t *globals, int argc,
                          char *argv[]);
void cli_print_usage(const char *prog);
void cli_print_version(void);
void cli_print_features(void);

#endif

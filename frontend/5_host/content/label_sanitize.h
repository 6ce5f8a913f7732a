// Playlist labels without their bracketed groups, for the label display modes 1 to 6. Each
// function rewrites a label held in a 4096-byte buffer in place.
#ifndef CONTENT_LABEL_SANITIZE_H
#define CONTENT_LABEL_SANITIZE_H

#include <cstddef>

#define LABEL_SANITIZE_MAX 4096

typedef bool (*label_test_t)(const char *text);

void label_sanitize(char *label, label_test_t opening, label_test_t closing);
bool label_tag_matches(const char *text, const char *const *tags, size_t count);

void label_remove_parens(char *label);
void label_remove_brackets(char *label);
void label_remove_parens_and_brackets(char *label);
void label_keep_region(char *label);
void label_keep_disc(char *label);
void label_keep_region_and_disc(char *label);

// The function of a label display mode (null for mode 0 and unknown modes).
typedef void (*label_sanitizer_t)(char *label);
label_sanitizer_t label_sanitizer_for_mode(int mode);

#endif

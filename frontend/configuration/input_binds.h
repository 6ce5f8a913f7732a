// The per-user input binds as the configuration files store them, and the device
// information that autoconfiguration records per user.
#pragma once

#include <cstdint>

#include "configuration/configuration.h"

#define INPUT_BIND_NO_BTN 0xFFFFu
#define INPUT_BIND_AXIS_NONE 0xFFFFFFFFu

struct input_bind_t
{
    bool valid;
    uint16_t id;
    uint16_t joykey;  // button index, or hat: (hat << 8) | direction bit, with bit 15 set
    uint32_t joyaxis; // AXIS_POS(n) = n, AXIS_NEG(n) = n | 0x10000, or none
    uint16_t mbutton;
};

struct input_device_info_t
{
    char joypad_driver[32];
    char name[256];
    uint16_t vid;
    uint16_t pid;
};

extern const char *const input_bind_names[CONFIG_BINDS_PER_USER];

input_bind_t *input_binds_get(unsigned user);
input_device_info_t *input_device_info_get(unsigned user);

void input_config_reset_binds(void);
void input_config_load_binds(const config_file_t *conf);
void input_config_save_user_binds(config_file_t *conf, unsigned user);
void input_config_save_bind_button(config_file_t *conf, const char *prefix, const char *base, const input_bind_t *bind);
void input_config_save_bind_axis(config_file_t *conf, const char *prefix, const char *base, const input_bind_t *bind);
void input_config_save_bind_mbtn(config_file_t *conf, const char *prefix, const char *base, const input_bind_t *bind);

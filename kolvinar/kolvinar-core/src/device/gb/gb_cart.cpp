#include "device/gb/gb_cart.h"

#include <cstring>

void poweron_gb_cart(gb_cart* cart)
{
    cart->rom_bank = 1;
    cart->ram_bank = 0;
    cart->ram_enable = 0;
    cart->mbc1_mode = 0;
}

int read_gb_cart(gb_cart* cart, uint16_t address, uint8_t* data, size_t size)
{
    if (cart->read_gb_cart != nullptr)
    {
        return cart->read_gb_cart(cart, address, data, size);
    }
    std::memset(data, 0xFF, size);
    return 0;
}

int write_gb_cart(gb_cart* cart, uint16_t address, const uint8_t* data, size_t size)
{
    if (cart->write_gb_cart != nullptr)
    {
        return cart->write_gb_cart(cart, address, data, size);
    }
    return 0;
}

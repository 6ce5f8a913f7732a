/*
 * Answers a controller's joybus commands and models the accessories in its port.
 * process_controller_command polls the input back end first, then replies with the status or the
 * buttons, or hands a 32-byte transfer to the plugged pak through its pak_interface table.
 * change_pak swaps that table together with the pak's state and records the change in the status.
 * The paks share one 16-bit address space and each answers in its own ranges; the transfer pak
 * maps a window of it onto a gb_cart. init_game_controller must run before
 * poweron_game_controller, which sets the first status.
 */
#include "device/controllers/game_controller.h"

#include <cstring>
#include <ctime>

#include "api/callbacks.h"
#include "device/cart/cart.h"
#include "device/gb/gb_cart.h"
#include "device/pif/pif.h"

static void standard_controller_reset(game_controller *cont)
{
    // An empty port reports a changed pak, not a plain zero status.
    cont->status = cont->ipak != nullptr ? CONT_STATUS_PAK_PRESENT : CONT_STATUS_PAK_CHANGED;
}

static void mouse_controller_reset(game_controller *cont)
{
    // The mouse has no pak port, so its status carries no pak flags.
    cont->status = 0;
}

const game_controller_flavor g_standard_controller_flavor = {
    "Standard controller", JDT_JOY_ABS_COUNTERS | JDT_JOY_PORT, standard_controller_reset};
const game_controller_flavor g_mouse_controller_flavor = {"Mouse controller", JDT_JOY_REL_COUNTERS,
                                                          mouse_controller_reset};

const joybus_device_interface g_ijoybus_device_controller = {poweron_game_controller,
                                                             process_controller_command, nullptr};

void init_game_controller(game_controller *cont, const game_controller_flavor *flavor, void *cin,
                          const controller_input_backend_interface *icin, void *pak,
                          const pak_interface *ipak)
{
    // Only stores the pointers, which must outlive the controller. The status is not set until
    // power-on, and the pak is not plugged here.
    cont->flavor = flavor;
    cont->cin = cin;
    cont->icin = icin;
    cont->pak = pak;
    cont->ipak = ipak;
}

void poweron_game_controller(void *jbd)
{
    game_controller *cont = static_cast<game_controller *>(jbd);
    if (cont->flavor != nullptr && cont->flavor->reset != nullptr)
    {
        cont->flavor->reset(cont);
    }
    // Only the standard controller plugs its pak, and it does so after the reset. A pak given to a
    // mouse is not started here.
    if (cont->flavor == &g_standard_controller_flavor && cont->ipak != nullptr &&
        cont->ipak->plug != nullptr)
    {
        cont->ipak->plug(cont->pak);
    }
}

// An eight-bit CRC with polynomial 0x85, taken from the highest bit of each byte down. The single
// byte 0x01 gives 0x85, and data of all zeros gives 0.
uint8_t pak_data_crc(const uint8_t *data, size_t size)
{
    uint8_t crc = 0;
    // The extra turn at i == size feeds eight zero bits, which push the last byte through the
    // register; the i < size test below keeps it from reading past data.
    for (size_t i = 0; i <= size; ++i)
    {
        for (int mask = 0x80; mask >= 1; mask >>= 1)
        {
            // The top bit has to be looked at before the shift throws it away.
            uint8_t tap = (crc & 0x80) ? 0x85 : 0x00;
            crc = static_cast<uint8_t>(crc << 1);
            if (i < size && (data[i] & mask))
            {
                crc |= 1;
            }
            crc ^= tap;
        }
    }
    return crc;
}

static bool check_format(const uint8_t *tx, uint8_t *rx, uint8_t cmd, uint8_t want_tx,
                         uint8_t want_rx)
{
    // The two top bits of rx are flags, so only the low six are compared with the expected reply
    // length.
    if (*tx != want_tx || (*rx & 0x3F) != want_rx)
    {
        DebugMessage(KV64MSG_WARNING, "Unexpected command format %02x %02x %02x ", *tx, *rx, cmd);
        *rx |= 0x40;
        return false;
    }
    return true;
}

static void controller_status_answer(game_controller *cont, uint8_t *rx_buf)
{
    rx_buf[0] = static_cast<uint8_t>(cont->flavor->type);
    rx_buf[1] = static_cast<uint8_t>(cont->flavor->type >> 8);
    rx_buf[2] = cont->status;
}

void process_controller_command(void *jbd, const uint8_t *tx, const uint8_t *tx_buf, uint8_t *rx,
                                uint8_t *rx_buf)
{
    game_controller *cont = static_cast<game_controller *>(jbd);
    uint32_t input = 0;
    // Input is polled for every command, not just for button reads, so a controller whose back end
    // fails or is missing looks unplugged: 0x80 is raised and nothing is answered.
    if (cont->icin == nullptr || cont->icin->get_input(cont->cin, &input) != KV64ERR_SUCCESS)
    {
        *rx |= 0x80;
        return;
    }
    uint8_t cmd = tx_buf[0];
    switch (cmd)
    {
        case JCMD_RESET:
            cont->flavor->reset(cont);
            // A reset is answered like a status query, with the status the reset has just set.
            [[fallthrough]];
        case JCMD_STATUS:
            if (check_format(tx, rx, cmd, 1, 3))
            {
                controller_status_answer(cont, rx_buf);
            }
            break;
        case JCMD_CONTROLLER_READ:
            if (check_format(tx, rx, cmd, 1, 4))
            {
                // The four bytes go out in the order the back end laid them in memory, with no
                // swapping here.
                std::memcpy(rx_buf, &input, 4);
            }
            break;
        case JCMD_PAK_READ:
            if (check_format(tx, rx, cmd, 3, 33))
            {
                // The low five bits of the second byte are not part of the address, so transfers
                // start on multiples of 32: bytes 0x80 and 0x21 give 0x8020.
                uint16_t address = static_cast<uint16_t>((tx_buf[1] << 8) | (tx_buf[2] & 0xE0));
                if (cont->ipak != nullptr)
                {
                    cont->ipak->read(cont->pak, address, rx_buf, PAK_CHUNK_SIZE);
                }
                // The 33rd reply byte is the CRC of the 32 before it, so it must be computed after
                // the pak has filled them.
                rx_buf[PAK_CHUNK_SIZE] = pak_data_crc(rx_buf, PAK_CHUNK_SIZE);
            }
            break;
        case JCMD_PAK_WRITE:
            if (check_format(tx, rx, cmd, 35, 1))
            {
                uint16_t address = static_cast<uint16_t>((tx_buf[1] << 8) | (tx_buf[2] & 0xE0));
                if (cont->ipak != nullptr)
                {
                    cont->ipak->write(cont->pak, address, tx_buf + 3, PAK_CHUNK_SIZE);
                }
                // The reply is the CRC of the data received, not of what the pak stored, so it
                // comes out the same for any pak.
                rx_buf[0] = pak_data_crc(tx_buf + 3, PAK_CHUNK_SIZE);
            }
            break;
        default:
            DebugMessage(KV64MSG_WARNING, "cont: Unknown command %02x %02x %02x", *tx, *rx, cmd);
            break;
    }
}

void change_pak(game_controller *cont, void *pak, const pak_interface *ipak)
{
    // Drops the old pak flags first, so that the two steps below build the status from nothing.
    // Swapping one pak for another sets both flags; removing a pak sets only the changed one.
    cont->status &= ~uint8_t(0x03);
    if (cont->ipak != nullptr)
    {
        if (cont->ipak->unplug != nullptr)
        {
            // The old pak is unplugged while cont still refers to it, and before the new one is
            // plugged, so a rumble motor is stopped before its pak is let go.
            cont->ipak->unplug(cont->pak);
        }
        cont->status |= CONT_STATUS_PAK_CHANGED;
    }
    if (ipak != nullptr)
    {
        if (ipak->plug != nullptr)
        {
            ipak->plug(pak);
        }
        cont->status |= CONT_STATUS_PAK_PRESENT;
    }
    cont->pak = pak;
    cont->ipak = ipak;
}

// ---- controller pak ----

void init_mempak(mempak *mpk, void *storage, const storage_backend_interface *istorage)
{
    mpk->storage = storage;
    mpk->istorage = istorage;
}

void format_mempak(uint8_t *mem)
{
    static const uint8_t id_block[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0x05, 0x1A, 0x5F, 0x13,
                                         0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                         0xFF, 0xFF, 0x01, 0xFF, 0x66, 0x25, 0x99, 0xCD};
    static const uint8_t first_page[16] = {0x00, 0x71, 0x00, 0x03, 0x00, 0x03, 0x00, 0x03,
                                           0x00, 0x03, 0x00, 0x03, 0x00, 0x03, 0x00, 0x03};
    // mem must hold MEMPAK_SIZE bytes. The zeros remain only in the gaps of the first 0x100 bytes,
    // as the steps below fill the rest.
    std::memset(mem, 0, MEMPAK_SIZE);
    mem[0] = 0x81;
    for (int i = 1; i < 32; ++i)
    {
        mem[i] = static_cast<uint8_t>(i);
    }
    // The same block is stored four times, at 0x20, 0x60, 0x80 and 0xC0, so a change to it has to
    // reach all four places.
    std::memcpy(mem + 0x20, id_block, 32);
    std::memcpy(mem + 0x60, id_block, 32);
    std::memcpy(mem + 0x80, id_block, 32);
    std::memcpy(mem + 0xC0, id_block, 32);
    std::memcpy(mem + 0x100, first_page, 16);
    // From 0x110, right after the 16 bytes of first_page, each remaining pair of bytes becomes 00
    // 03.
    for (size_t i = 0x110; i < MEMPAK_SIZE; i += 2)
    {
        mem[i] = 0x00;
        mem[i + 1] = 0x03;
    }
}

// Serves paks that have nothing to do when plugged or unplugged.
static void plug_nothing(void *) {}

static void read_mempak(void *pak, uint16_t address, uint8_t *data, size_t size)
{
    mempak *mpk = static_cast<mempak *>(pak);
    size_t capacity = mpk->istorage->size(mpk->storage);
    // The chunk must lie wholly within both the pak's size and the storage; otherwise all of it
    // reads as zeros. The sum is wider than 16 bits, so 0xFFE0 + 32 does not wrap to 0.
    if (address + size <= MEMPAK_SIZE && address + size <= capacity)
    {
        std::memcpy(data, mpk->istorage->data(mpk->storage) + address, size);
    }
    else
    {
        std::memset(data, 0, size);
    }
}

static void write_mempak(void *pak, uint16_t address, const uint8_t *data, size_t size)
{
    mempak *mpk = static_cast<mempak *>(pak);
    size_t capacity = mpk->istorage->size(mpk->storage);
    // A chunk that does not fit is dropped whole, without a partial write and without a save.
    if (address + size <= MEMPAK_SIZE && address + size <= capacity)
    {
        std::memcpy(mpk->istorage->data(mpk->storage) + address, data, size);
        if (mpk->istorage->save != nullptr)
        {
            mpk->istorage->save(mpk->storage);
        }
    }
}

const pak_interface g_imempak = {"Memory pak", plug_nothing, plug_nothing, read_mempak,
                                 write_mempak};

// ---- rumble pak ----

void init_rumblepak(rumblepak *rpk, void *rumble, const rumble_backend_interface *irumble)
{
    rpk->rumble = rumble;
    rpk->irumble = irumble;
}

void set_rumble_reg(rumblepak *rpk, uint8_t value)
{
    rpk->state = value;
    if (rpk->irumble != nullptr && rpk->irumble->exec != nullptr)
    {
        // Any value but 0 starts the motor. The value is kept in state even when there is no back
        // end to run it.
        rpk->irumble->exec(rpk->rumble, value != 0 ? RUMBLE_START : RUMBLE_STOP);
    }
}

void poweron_rumblepak(rumblepak *rpk)
{
    set_rumble_reg(rpk, 0);
}

static void plug_rumblepak(void *pak)
{
    poweron_rumblepak(static_cast<rumblepak *>(pak));
}

static void read_rumblepak(void *, uint16_t address, uint8_t *data, size_t size)
{
    // The range 0x8000 to 0x8FFF reads as 0x80 and the rest as 0. Address and state play no other
    // part, so reading never shows whether the motor is on.
    std::memset(data, (address >= 0x8000 && address < 0x9000) ? 0x80 : 0x00, size);
}

static void write_rumblepak(void *pak, uint16_t address, const uint8_t *data, size_t size)
{
    if (address == 0xC000 && size > 0)
    {
        // The last byte of the chunk decides, so a chunk that ends in 0 stops the motor whatever
        // comes before.
        set_rumble_reg(static_cast<rumblepak *>(pak), data[size - 1]);
    }
}

// The same function is used for plug and unplug, so the motor is off after either.
const pak_interface g_irumblepak = {"Rumble pak", plug_rumblepak, plug_rumblepak, read_rumblepak,
                                    write_rumblepak};

// ---- transfer pak ----

void init_transferpak(transferpak *tpk, gb_cart *gb_cart)
{
    tpk->gb_cart = gb_cart;
}

void poweron_transferpak(transferpak *tpk)
{
    tpk->enabled = 0;
    tpk->bank = 0;
    // The bits set here show up in the first read of the access mode and are then cleared.
    tpk->access_mode_changed = 0x44;
    if (tpk->gb_cart != nullptr)
    {
        tpk->access_mode = CART_ACCESS_MODE_0;
        poweron_gb_cart(tpk->gb_cart);
    }
    else
    {
        tpk->access_mode = CART_NOT_INSERTED;
    }
}

void change_gb_cart(transferpak *tpk, gb_cart *gb_cart)
{
    // A new cartridge leaves the pak switched off, so the game must write 0x84 again before it can
    // read it. The bank is kept.
    tpk->enabled = 0;
    tpk->gb_cart = gb_cart;
    if (gb_cart != nullptr)
    {
        tpk->access_mode = CART_ACCESS_MODE_0;
        poweron_gb_cart(gb_cart);
    }
    else
    {
        tpk->access_mode = CART_NOT_INSERTED;
    }
}

static uint16_t gb_cart_address(unsigned int bank, uint16_t address)
{
    // The pak shows 16 KiB of the cartridge at a time. With bank 2, address 0xC123 becomes 0x0123
    // + 0x8000 = 0x8123. Only the low two bits of bank count, so bank 6 reaches the same place.
    return static_cast<uint16_t>(((address & 0x3FFF) | ((bank & 3) << 14)) & 0xFFFF);
}

static void plug_transferpak(void *pak)
{
    poweron_transferpak(static_cast<transferpak *>(pak));
}

static void read_transferpak(void *pak, uint16_t address, uint8_t *data, size_t size)
{
    transferpak *tpk = static_cast<transferpak *>(pak);
    DebugMessage(KV64MSG_VERBOSE, "tpak read: %04x", address);
    // The top four address bits choose the register, so each one is repeated across 4 KiB; the
    // cartridge window spans four such ranges.
    switch (address >> 12)
    {
        case 0x8:
            std::memset(data, tpk->enabled ? 0x84 : 0x00, size);
            DebugMessage(KV64MSG_VERBOSE, "tpak get cart state: %02x", data[0]);
            break;
        case 0xB:
            if (tpk->enabled)
            {
                std::memset(data, static_cast<int>(tpk->access_mode), size);
                if (tpk->access_mode != CART_NOT_INSERTED)
                {
                    // The change bits go into the first byte only. They are cleared after this
                    // read, so a change is reported once.
                    data[0] |= static_cast<uint8_t>(tpk->access_mode_changed);
                }
                tpk->access_mode_changed = 0;
                DebugMessage(KV64MSG_VERBOSE, "tpak get access mode: %02x", tpk->access_mode);
            }
            break;
        case 0xC:
        case 0xD:
        case 0xE:
        case 0xF:
            if (tpk->enabled && tpk->gb_cart != nullptr)
            {
                uint16_t g = gb_cart_address(tpk->bank, address);
                DebugMessage(KV64MSG_VERBOSE, "tpak read cart: %04x", g);
                read_gb_cart(tpk->gb_cart, g, data, size);
            }
            break;
        default:
            DebugMessage(KV64MSG_WARNING, "Unknown tpak read: %04x", address);
            break;
    }
}

static void write_transferpak(void *pak, uint16_t address, const uint8_t *data, size_t size)
{
    transferpak *tpk = static_cast<transferpak *>(pak);
    // Register writes take the last byte of the chunk, while the cartridge window below passes on
    // all of it.
    uint8_t value = size > 0 ? data[size - 1] : 0;
    DebugMessage(KV64MSG_VERBOSE, "tpak write: %04x <- %02x", address, value);
    switch (address >> 12)
    {
        case 0x8:
            // 0x84 switches the pak on and 0xFE switches it off; other values are logged and leave
            // it as it was.
            if (value == 0x84)
            {
                tpk->enabled = 1;
                DebugMessage(KV64MSG_VERBOSE, "tpak enabled");
            }
            else if (value == 0xFE)
            {
                tpk->enabled = 0;
                DebugMessage(KV64MSG_VERBOSE, "tpak disabled");
            }
            else
            {
                DebugMessage(KV64MSG_WARNING, "Unknown tpak write: %04x <- %02x", address, value);
            }
            break;
        case 0xA:
            if (tpk->enabled)
            {
                // Stored whole; gb_cart_address cuts it to two bits when it is used.
                tpk->bank = value;
                DebugMessage(KV64MSG_VERBOSE, "tpak set bank %02x", value);
            }
            break;
        case 0xB:
            if (tpk->enabled)
            {
                // Only bit 0 selects the mode, so a larger value still takes effect and is merely
                // logged.
                tpk->access_mode = (value & 1) ? CART_ACCESS_MODE_1 : CART_ACCESS_MODE_0;
                tpk->access_mode_changed = 0x04;
                if (value > 1)
                {
                    DebugMessage(KV64MSG_WARNING, "Unknown tpak write: %04x <- %02x", address,
                                 value);
                }
                DebugMessage(KV64MSG_VERBOSE, "tpak set access mode %02x", tpk->access_mode);
            }
            break;
        case 0xC:
        case 0xD:
        case 0xE:
        case 0xF:
            DebugMessage(KV64MSG_VERBOSE, "tpak write gb: %04x <- %02x", address, value);
            if (tpk->gb_cart != nullptr)
            {
                write_gb_cart(tpk->gb_cart, gb_cart_address(tpk->bank, address), data, size);
            }
            break;
        default:
            DebugMessage(KV64MSG_WARNING, "Unknown tpak write: %04x <- %02x", address, value);
            break;
    }
}

const pak_interface g_itransferpak = {"Transfer pak", plug_transferpak, plug_nothing,
                                      read_transferpak, write_transferpak};

// ---- bio pak ----

void init_biopak(biopak *bpk, unsigned int bpm)
{
    bpk->bpm = bpm;
}

static void read_biopak(void *pak, uint16_t address, uint8_t *data, size_t size)
{
    biopak *bpk = static_cast<biopak *>(pak);
    if (address != 0xC000)
    {
        DebugMessage(KV64MSG_WARNING, "Unexpected bio sensor read address %04x", address);
        return;
    }
    // The length of a beat in milliseconds: 75 beats a minute give 800. A rate of 0 is caught
    // here, because it would divide by zero.
    uint64_t period = bpk->bpm != 0 ? 60000 / bpk->bpm : 1;
    if (period == 0)
    {
        // A rate above 60000 rounds the length down to 0, which the remainder below could not
        // divide by.
        period = 1;
    }
    uint64_t phase = (uint64_t(std::time(nullptr)) * 1000) % period;
    std::memset(data, 2 * phase < period ? 0x00 : 0x03, size);
}

static void write_biopak(void *, uint16_t address, const uint8_t *, size_t)
{
    DebugMessage(KV64MSG_WARNING, "Unexpected bio sensor write address %04x", address);
}

const pak_interface g_ibiopak = {"Bio pak", plug_nothing, plug_nothing, read_biopak, write_biopak};

#pragma once

struct device;

// Leaves the processor, the RCP and SP memory as the PIF's boot code would, with the
// cartridge's (or the 64DD's) boot code in SP DMEM, ready to run at 0xA4000040.
void pif_bootrom_hle_execute(device *dev);

#include "driver/context.h"

namespace zelkor {

void setLocation(Context &ctx, unsigned bank, int address) {
  auto &loc = ctx.store.location;
  loc.currentAddress = static_cast<std::int16_t>(address);
  if (bank >= ALL_BANKS)
    loc.bankAddress.fill(loc.currentAddress);
  else if (bank < MAX_BANKS)
    loc.bankAddress[bank] = loc.currentAddress;
}
void resetAddressSpace(Context &ctx) {
  ctx.store.geometry.lastAddress = 511;
  ctx.store.geometry.lastBank = 0;
  ctx.store.geometry.xrq1Mode = true;
  ctx.store.location.currentBank = 0;
  setLocation(ctx, ALL_BANKS, 0);
}
void clearCodeUsed(Context &ctx) {
  for (auto &row : ctx.store.occupancy.codeUsed) row.fill(0);
}
void selectFormat(Context &) {}
void placeStatement(Context &ctx) {
  setLocation(ctx, ctx.store.location.currentBank, ctx.store.location.currentAddress + 1);
}

} // namespace zelkor

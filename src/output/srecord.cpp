#include "driver/context.h"

namespace zelkor {

void initObjectFile(Context &ctx) { ctx.srecord = SrecordState{}; }
void emitWord(Context &, std::uint16_t, std::uint32_t) {}
void finishObjectFile(Context &ctx) { closeOutput(ctx.platform, ctx.srecord.file); }
void deleteObjectFile(Context &ctx) {
  if (isOpen(ctx.srecord.file)) closeOutput(ctx.platform, ctx.srecord.file);
  ctx.platform.files.remove(ctx.names.objectFileName);
}

} // namespace zelkor

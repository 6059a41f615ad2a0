// %ORG: moves the location counter, or names a location in an address
// variable. Three forms:
//
//   %ORG operand [+|- term ...]          current bank and address, and that
//                                        bank's resume address
//   %ORG * := operand [+|- term ...]     current bank and address only
//   %ORG name := operand [+|- term ...]  the address variable name
//
// An operand is "*" (the current location), a label or address variable, a
// number n (bank n div 512, address n mod 512), the long form "bank, address"
// (the first operand may also resume a bank with "bank, *") or the multi-bank
// form "#, address" (every bank at once). Terms add or subtract addresses
// within bank 0. Whatever fails leaves the location and the variables as
// they were.
#include "driver/context.h"

namespace zelkor {

namespace {

const ClassSet ORG_STOP{TK_SEMICOLON, TK_PERIOD};
constexpr int FAILED = -1;
constexpr unsigned LAST_REAL_BANK = MAX_BANKS - 1;

// A token of the directive, kept after the scanner has moved past it.
struct OrgToken {
  TokenClass tokenClass = TK_NONE;
  std::string text;
  std::uint16_t number = 0; // numbers as the user wrote them, 0..65535
};

OrgToken currentOrgToken(const Context &ctx) {
  OrgToken token;
  token.tokenClass = ctx.token.currentClass;
  token.text = ctx.token.tokenText.substr(0, NAME_LIMIT);
  // The scanner hands 32768..65535 over as negative 16-bit values.
  token.number = static_cast<std::uint16_t>(ctx.token.tokenValue);
  return token;
}

// What an operand or a whole term list stands for.
struct OrgResult {
  int address = FAILED;
  unsigned bank = 0;
  bool multiBank = false; // written in the "#, address" form
};

OrgResult failure(Context &ctx, int error) {
  reportError(ctx, error);
  skipToClasses(ctx, ORG_STOP);
  return {};
}

// Only the operand that starts the directive may name a bank, so only there
// does the bank have to be one the machine has; the term check refuses every
// bank but 0 on its own.
enum class Place { FIRST, TERM };

// The "#" has been read; the token after it is current.
OrgResult multiBankOperand(Context &ctx, Place place) {
  reportIncompatible(ctx, 148);
  if (ctx.token.currentClass != TK_COMMA) return failure(ctx, 132);
  nextToken(ctx);
  if (ctx.token.currentClass != TK_NUMBER) return failure(ctx, 131);
  const std::uint16_t address = currentOrgToken(ctx).number;
  if (place == Place::FIRST && address >= BANK_SIZE) return failure(ctx, 131);
  nextToken(ctx);
  return {address, ALL_BANKS, true};
}

// A number n has been read and the token after it is current. With a comma,
// n mod 512 is the bank and the next element its address ("*" resumes the
// bank where it was left, allowed only in the first operand).
OrgResult numberOperand(Context &ctx, std::uint16_t n, Place place, bool starAllowed) {
  OrgResult result{static_cast<int>(n % BANK_SIZE), n / BANK_SIZE, false};
  if (result.bank != 0) reportIncompatible(ctx, 148);
  if (ctx.token.currentClass == TK_COMMA) {
    if (n % BANK_SIZE != 0) reportIncompatible(ctx, 148);
    nextToken(ctx);
    result.bank = n % BANK_SIZE;
    if (ctx.token.currentClass == TK_NUMBER) {
      result.address = currentOrgToken(ctx).number;
      if (place == Place::FIRST && result.address >= static_cast<int>(BANK_SIZE))
        return failure(ctx, 124);
    } else if (ctx.token.currentClass == TK_STAR && starAllowed) {
      // Only the four real banks have a resume address. A bank filled to
      // its last word resumes at 512, as the location counter itself left
      // it: the next statement then crosses the bank boundary (error 129).
      if (result.bank > LAST_REAL_BANK) return failure(ctx, 134);
      result.address = ctx.store.location.bankAddress[result.bank];
    } else {
      return failure(ctx, 124);
    }
    nextToken(ctx);
  }
  if (place == Place::FIRST && result.bank > LAST_REAL_BANK) return failure(ctx, 134);
  return result;
}

// A label first (in any bank), then an address variable of the current bank.
bool findLocationName(Context &ctx, const std::string &name, OrgResult &result) {
  std::uint8_t bank = ALL_BANKS;
  std::uint16_t address = 0;
  if (findLabel(ctx, name, bank, address) || findVariable(ctx, name, address, bank)) {
    result = {address, bank, false};
    return true;
  }
  return false;
}

// Parses the operand that `token` starts. When `token` is still current
// (inOrder), each element is consumed as it is read; otherwise the scanner
// is already one token further, at what follows `token`.
OrgResult parseOperand(Context &ctx, const OrgToken &token, bool inOrder, Place place) {
  const LocationCounter &loc = ctx.store.location;
  switch (token.tokenClass) {
  case TK_STAR:
    if (inOrder) nextToken(ctx);
    return {loc.currentAddress, loc.currentBank, false};
  case TK_IDENT: {
    OrgResult result;
    if (!findLocationName(ctx, token.text, result)) return failure(ctx, 1);
    if (inOrder) nextToken(ctx);
    return result;
  }
  case TK_NUMBER:
    if (inOrder) nextToken(ctx);
    return numberOperand(ctx, token.number, place, !inOrder);
  case TK_HASH:
    if (inOrder) nextToken(ctx);
    return multiBankOperand(ctx, place);
  default: return failure(ctx, 1);
  }
}

OrgResult parseTerm(Context &ctx) {
  return parseOperand(ctx, currentOrgToken(ctx), true, Place::TERM);
}

// Adds and subtracts the terms after the operand, in 16-bit arithmetic. A
// missing sign ends the list and keeps what was summed; a failed term or a
// negative sum fails the whole directive.
OrgResult addTerms(Context &ctx, OrgResult result) {
  std::int16_t sum = static_cast<std::int16_t>(result.address);
  const ClassSet ends{TK_SEMICOLON, TK_PERIOD, TK_EOF};
  while (!ends.contains(ctx.token.currentClass)) {
    const TokenClass sign = ctx.token.currentClass;
    if (sign != TK_PLUS && sign != TK_MINUS) {
      reportError(ctx, 113);
      skipToClasses(ctx, ORG_STOP);
      break;
    }
    nextToken(ctx);
    const OrgResult term = parseTerm(ctx);
    if (term.address == FAILED) return {};
    if (term.bank != 0 || term.address >= static_cast<int>(BANK_SIZE))
      return failure(ctx, term.multiBank ? 133 : 125);
    const int delta = sign == TK_PLUS ? term.address : -term.address;
    sum = static_cast<std::int16_t>(sum + delta);
  }
  if (sum < 0) {
    reportError(ctx, 114);
    return {};
  }
  result.address = sum;
  return result;
}

OrgResult operandWithTerms(Context &ctx, const OrgToken &first, bool inOrder) {
  const OrgResult operand = parseOperand(ctx, first, inOrder, Place::FIRST);
  if (operand.address == FAILED) return operand; // no terms are read
  return addTerms(ctx, operand);
}

void moveLocation(Context &ctx, const OrgResult &result, bool resumeAddressToo) {
  LocationCounter &loc = ctx.store.location;
  loc.currentBank = static_cast<std::uint8_t>(result.bank);
  loc.currentAddress = static_cast<std::int16_t>(result.address);
  if (resumeAddressToo) setLocation(ctx, result.bank, result.address);
}

// "name :=" or "* :=" has been read; the operand is current.
void assignmentForm(Context &ctx, const OrgToken &target) {
  const OrgResult result = operandWithTerms(ctx, currentOrgToken(ctx), true);
  if (result.address == FAILED) return;
  if (target.tokenClass == TK_STAR)
    moveLocation(ctx, result, false);
  else
    assignVariable(ctx, target.text, static_cast<std::uint16_t>(result.address),
                   static_cast<std::uint8_t>(result.bank));
}

bool canStartOrg(TokenClass c) {
  return c == TK_IDENT || c == TK_NUMBER || c == TK_STAR || c == TK_HASH;
}

} // namespace

// The current token is %ORG.
void runOrgDirective(Context &ctx) {
  // Directly after %ORG, "#" is the multi-bank mark, not an immediate number.
  ctx.scanner.hashAsSymbol = true;
  nextToken(ctx);
  ctx.scanner.hashAsSymbol = false;
  const OrgToken first = currentOrgToken(ctx);
  if (!canStartOrg(first.tokenClass)) {
    failure(ctx, 110);
    return;
  }
  nextToken(ctx);
  if (ctx.token.currentClass == TK_ASSIGN) {
    nextToken(ctx);
    if (first.tokenClass != TK_IDENT && first.tokenClass != TK_STAR) {
      failure(ctx, 110);
      return;
    }
    assignmentForm(ctx, first);
    return;
  }
  const OrgResult result = operandWithTerms(ctx, first, false);
  if (result.address != FAILED) moveLocation(ctx, result, true);
}

} // namespace zelkor

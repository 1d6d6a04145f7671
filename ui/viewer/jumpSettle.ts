// When a jump's smooth scroll counts as done: the view engine ends its jump by this rule and the
// reader holds the jump's target as the page shown by the same one.

/** A jump's scroll that has not moved for this long has come to rest. */
export const JUMP_REST_MS = 600;
/** A jump's scroll that has not begun within this long (a loaded machine may begin it late) is over. */
export const JUMP_START_LIMIT_MS = 3000;

// Where the search bar sits in the page area. Its place is the top right corner; when the page bar
// (the view engine's page number box with its arrows, centred above the pages) would lie under it,
// as it does in a narrow page area such as one beside the side panel, the bar moves below the page
// bar, so both stay in reach.
import type { Box } from "./searchRules";

export const BAR_TOP_PX = 12;
export const BAR_RIGHT_PX = 16;
export const BAR_HEIGHT_PX = 40;
/** Space kept between the page bar's controls and the search bar. */
export const BAR_CLEARANCE_PX = 8;

/**
 * The search bar's top, in pixels from the page area's top. `controls` is the box around the page
 * bar's controls and `strip` the page bar itself, both relative to the page area, or null when there
 * is no page bar; `barWidth` is the search bar's width and `areaWidth` the page area's.
 */
export function searchBarTop(
  controls: Box | null,
  strip: Box | null,
  barWidth: number,
  areaWidth: number,
): number {
  if (!controls || !strip) return BAR_TOP_PX;
  const barLeft = areaWidth - BAR_RIGHT_PX - barWidth;
  const barBottom = BAR_TOP_PX + BAR_HEIGHT_PX;
  const apartSideways = barLeft >= controls.left + controls.width + BAR_CLEARANCE_PX;
  const apartVertically = controls.top >= barBottom || controls.top + controls.height <= BAR_TOP_PX;
  if (apartSideways || apartVertically) return BAR_TOP_PX;
  return Math.round(strip.top + strip.height + BAR_CLEARANCE_PX);
}

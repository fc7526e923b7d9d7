export interface WheelInput {
  deltaX: number;
  deltaY: number;
  /** WheelEvent.deltaMode: 0 pixels, 1 lines, 2 pages. */
  deltaMode: number;
  shiftKey: boolean;
  /** The device reports natural (inverted) scrolling. */
  inverted: boolean;
}

const DOM_DELTA_PIXEL = 0;
const PIXELS_PER_STEP = 20;

/** Wheel steps of one event, -1..1; a mouse notch (100 px) is one full step. */
export function wheelSteps(input: WheelInput): number {
  let delta = input.deltaY;
  if (delta === 0 && input.shiftKey) delta = input.deltaX;
  if (input.inverted) delta = -delta;
  if (input.deltaMode === DOM_DELTA_PIXEL) delta /= PIXELS_PER_STEP;
  return Math.min(1, Math.max(-1, delta));
}

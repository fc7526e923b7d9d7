// The dial: a 1.3π track open at the bottom and the value arc over it, butt ends.

export const TRACK_START = 0.85 * Math.PI;
export const TRACK_SWEEP = 1.3 * Math.PI;
export const TRACK_COLOUR = 'rgba(255, 255, 255, 0.15)';
const RING_THICKNESS = 0.22;
const OVERLAP = 0.01; // hides the seam between arc and track

export interface DialLook {
  /** CSS pixels of the canvas. */
  width: number;
  height: number;
  /** Diameter in CSS pixels. */
  dialSize: number;
  p: number;
  colour: string;
}

export function drawDial(ctx: CanvasRenderingContext2D, look: DialLook): void {
  const thickness = RING_THICKNESS * look.dialSize;
  const radius = (look.dialSize - thickness) / 2;
  const cx = look.width / 2;
  const cy = look.height / 2;
  ctx.clearRect(0, 0, look.width, look.height);
  ctx.lineWidth = thickness;
  ctx.lineCap = 'butt';

  ctx.beginPath();
  ctx.arc(cx, cy, radius, TRACK_START, TRACK_START + TRACK_SWEEP);
  ctx.strokeStyle = TRACK_COLOUR;
  ctx.stroke();

  if (look.p > 0) {
    ctx.beginPath();
    ctx.arc(cx, cy, radius, TRACK_START - OVERLAP, TRACK_START + look.p * TRACK_SWEEP + OVERLAP);
    ctx.strokeStyle = look.colour;
    ctx.stroke();
  }
}

/** Inside the dial's hit circle (CSS pixels from the canvas's top-left corner). */
export function insideDial(x: number, y: number, look: Pick<DialLook, 'width' | 'height' | 'dialSize'>): boolean {
  return Math.hypot(x - look.width / 2, y - look.height / 2) <= look.dialSize / 2 + 1;
}

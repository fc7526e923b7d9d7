// Knob position p (0..1) against a parameter value. A centre value bends the curve so that it
// sits at p = 0.5 (the top of the dial); without one the knob is linear.

export interface KnobRange {
  min: number;
  max: number;
  centre?: number;
}

/** m: where the centre value lies in the range, 0..1. */
export function skew(range: KnobRange): number {
  if (range.centre === undefined) return 0.5;
  return (range.centre - range.min) / (range.max - range.min);
}

export function valueToPosition(value: number, range: KnobRange): number {
  const linear = Math.min(1, Math.max(0, (value - range.min) / (range.max - range.min)));
  return linear ** (Math.log(0.5) / Math.log(skew(range)));
}

export function positionToValue(p: number, range: KnobRange): number {
  const clamped = Math.min(1, Math.max(0, p));
  return range.min + clamped ** (Math.log(skew(range)) / Math.log(0.5)) * (range.max - range.min);
}

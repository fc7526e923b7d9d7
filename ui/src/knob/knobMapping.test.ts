import { describe, expect, it } from 'vitest';
import { positionToValue, skew, valueToPosition } from './knobMapping';

const rate = { min: 0.1, max: 100, centre: 10 };
const mix = { min: 0, max: 1 };
const decay = { min: -1, max: 1 };

describe('knob mapping', () => {
  it('puts the centre value at the top of the dial', () => {
    expect(skew(rate)).toBeCloseTo(9.9 / 99.9, 12);
    expect(valueToPosition(10, rate)).toBeCloseTo(0.5, 12);
    expect(positionToValue(0.5, rate)).toBeCloseTo(10, 10);
  });

  it.each([
    ['Mix', mix, 0.25, 0.25],
    ['Decay', decay, 0, 0.5],
    ['Rate at its minimum', rate, 0.1, 0],
    ['Rate at its maximum', rate, 100, 1],
    ['below the range', mix, -3, 0],
    ['above the range', rate, 500, 1],
  ])('%s', (_name, range, value, p) => {
    expect(valueToPosition(value, range)).toBeCloseTo(p, 12);
  });

  it('inverts exactly enough to round-trip', () => {
    for (const range of [rate, mix, decay]) {
      for (const p of [0, 0.01, 0.3, 0.5, 0.77, 1]) {
        expect(valueToPosition(positionToValue(p, range), range)).toBeCloseTo(p, 10);
      }
    }
  });
});

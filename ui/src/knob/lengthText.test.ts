import { describe, expect, it } from 'vitest';
import { formatLength, parseLength } from './lengthText';

describe('Length text', () => {
  it.each([
    [0, '5 ms'],
    [0.25, '503 ms'],
    [0.5, '1.00 s'],
    [0.75, '7.07 s'],
    [0.999, '49.61 s'],
    [1, 'Infinite'],
  ])('%d shows %s', (v, text) => {
    expect(formatLength(v)).toBe(text);
  });

  it.each<[string, number | null]>([
    ['2 s', 0.5 + (0.5 * Math.log(2)) / Math.log(50)],
    [' 2S ', 0.5 + (0.5 * Math.log(2)) / Math.log(50)],
    ['502.5 ms', 0.25],
    ['1000', 0.5],
    ['5', 0],
    ['-10 ms', 0],
    ['50 s', 1],
    ['Infinite', 1],
    ['inf', 1],
    ['abc', null],
    ['2 minutes', null],
    ['', null],
  ])('"%s" gives %s', (text, v) => {
    const parsed = parseLength(text);
    if (v === null) expect(parsed).toBeNull();
    else expect(parsed).toBeCloseTo(v, 10);
  });

  it('"2 s" is about 0.5886', () => {
    expect(parseLength('2 s')).toBeCloseTo(0.5886, 4);
  });
});

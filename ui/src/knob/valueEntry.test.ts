import { describe, expect, it } from 'vitest';
import { formatLength, parseLength } from './lengthText';
import { committedBase, formatValue, leadingNumber, sanitizeNumericText, type ValueFormat } from './valueEntry';

const percent: ValueFormat = { displayFactor: 100, precision: 2, unit: '%' };
const hertz: ValueFormat = { displayFactor: 1, precision: 2, unit: 'Hz' };
const length: ValueFormat = { displayFactor: 1, precision: 2, unit: '', formatter: formatLength, parser: parseLength };

describe('value text', () => {
  it.each([
    [0.5, percent, '50.00 %'],
    [5, hertz, '5.00 Hz'],
    [-0.125, percent, '-12.50 %'],
    [0.5, length, '1.00 s'],
  ])('%d shows as expected', (base, format, text) => {
    expect(formatValue(base, format)).toBe(text);
  });
});

describe('text entry commit', () => {
  it.each<[string, string, ValueFormat, number, number, number | null]>([
    ['Mix 150 is clamped', '150', percent, 0, 1, 1],
    ['Mix 33.333 rounds to two decimals of a percent', '33.333', percent, 0, 1, 0.3333],
    ['leading number with trailing text', '  42.5abc', percent, 0, 1, 0.425],
    ['no leading number counts as 0', 'abc', percent, -1, 1, 0],
    ['Decay negative', '-50', percent, -1, 1, -0.5],
    ['Rate below its minimum', '0', hertz, 0.1, 100, 0.1],
    ['empty text does nothing', '   ', percent, 0, 1, null],
    ['Length understood', '2 s', length, 0, 1, parseLength('2 s')],
    ['Length not understood falls back to the leading number', 'abc', length, 0, 1, 0],
    ['Length bare number above the range clamps', '0.7x', length, 0, 1, 0.7],
  ])('%s', (_name, text, format, min, max, expected) => {
    const base = committedBase(text, format, min, max);
    if (expected === null) expect(base).toBeNull();
    else expect(base).toBeCloseTo(expected, 10);
  });

  it('reads only the leading decimal number', () => {
    expect(leadingNumber('1.5.3')).toBe(1.5);
    expect(leadingNumber('-.5')).toBe(-0.5);
    expect(leadingNumber('x1')).toBe(0);
    expect(leadingNumber('1e5')).toBe(1);
  });

  it('filters typing to digits, "-" and the first "."', () => {
    expect(sanitizeNumericText('1a2.3.4 %')).toBe('12.34');
    expect(sanitizeNumericText('-5')).toBe('-5');
  });
});

// Text shown under a knob and the rules for typed values.

export interface ValueFormat {
  /** 100 for "%" parameters: text works in percent. */
  displayFactor: number;
  precision: number;
  unit: string;
  formatter?: (base: number) => string;
  parser?: (text: string) => number | null;
}

export function displayFactor(unit: string): number {
  return unit === '%' ? 100 : 1;
}

export function formatValue(base: number, format: ValueFormat): string {
  if (format.formatter) return format.formatter(base);
  const number = (base * format.displayFactor).toFixed(format.precision);
  return format.unit ? `${number} ${format.unit}` : number;
}

/** The text put into the field when entry opens. */
export function entryText(base: number, format: ValueFormat): string {
  return format.formatter ? format.formatter(base) : (base * format.displayFactor).toFixed(2);
}

/** The leading decimal number of a text; 0 when it does not start with one. */
export function leadingNumber(text: string): number {
  const match = /^\s*[-+]?(\d+\.?\d*|\.\d+)/.exec(text);
  return match ? Number(match[0]) : 0;
}

/** Filters typing for knobs without a formatter: digits, "-" and the first ".". */
export function sanitizeNumericText(text: string): string {
  const kept = text.replace(/[^0-9.-]/g, '');
  const dot = kept.indexOf('.');
  return dot < 0 ? kept : kept.slice(0, dot + 1) + kept.slice(dot + 1).replace(/\./g, '');
}

export function isAllowedNumericCharacter(character: string): boolean {
  return /^[0-9.-]$/.test(character);
}

/**
 * The base for a committed text, or null when nothing should happen (empty text).
 * Parameters with a parser (Length) use it first and fall back to the leading number.
 */
export function committedBase(text: string, format: ValueFormat, min: number, max: number): number | null {
  if (text.trim() === '') return null;
  if (format.parser) {
    const parsed = format.parser(text);
    if (parsed !== null) return Math.min(max, Math.max(min, parsed));
  }
  const scaledMin = min * format.displayFactor;
  const scaledMax = max * format.displayFactor;
  const number = Math.min(scaledMax, Math.max(scaledMin, leadingNumber(text)));
  return Math.round(number * 100) / 100 / format.displayFactor;
}

import { describe, expect, it } from 'vitest';
import { helpMarkup } from './helpMarkup';

describe('helpMarkup', () => {
  it.each([
    ['plain', 'How often new sparkles are created.', '<p>How often new sparkles are created.</p>'],
    ['line break, trimmed', 'first $n second', '<p>first<br>second</p>'],
    ['paragraphs, trimmed', 'one $p two', '<p>one</p><p>two</p>'],
    ['both', 'a$nb$pc', '<p>a<br>b</p><p>c</p>'],
  ])('%s', (_name, text, markup) => {
    expect(helpMarkup(text)).toBe(markup);
  });

  it('escapes markup from file names before adding its own', () => {
    const text = 'Could not load "<img src=x onerror=alert(1)>.nvr"$pR&D\'s preset';
    expect(helpMarkup(text)).toBe(
      '<p>Could not load &quot;&lt;img src=x onerror=alert(1)&gt;.nvr&quot;</p><p>R&amp;D&#39;s preset</p>',
    );
  });
});

import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { artifactsDir, Browser, defaultState, documentPath, EDITOR_URL, SPECTRUM_URL } from './harness';
import { mockFrame } from './mockFrame';

const artifacts = artifactsDir;

let browser: Browser;
beforeAll(async () => {
  browser = await Browser.launch();
});
afterAll(async () => {
  await browser.close();
});

describe('start-up', () => {
  it('replays the injected state, then asks for the full state', async () => {
    const editor = await browser.open({
      initialState: defaultState([{ name: 'VeskPlugin__ParameterValue', detail: { id: 0, base: 0.25, mod: 0 } }]),
    });
    const messages = await editor.messages();
    expect(messages[0]).toEqual({ type: 'RequestState' });
    // The replayed value moved the knob without being sent back.
    expect(messages.filter((m) => m.type === 'SetParameterValue')).toEqual([]);
    await expect.poll(() => editor.page.locator('[data-knob="Mix"] [data-testid="value-text"]').textContent()).toBe('25.00 %');
    await editor.close();
  });

  it('shows only the loading text until the state push has ended', async () => {
    const editor = await browser.open({ initialState: [] });
    await expect.poll(() => editor.page.locator('body').innerText()).toBe('GUI state loading, please stand by...');
    mkdirSync(artifacts, { recursive: true });
    await editor.page.screenshot({ path: join(artifacts, 'loading.png') });
    await editor.raise('VeskPlugin__StatePushed');
    await expect.poll(() => editor.page.locator('[data-knob]').count()).toBe(8);
    await editor.close();
  });

  it('loads nothing from anywhere but the spectrum protocol', async () => {
    const editor = await browser.open();
    await editor.page.waitForTimeout(300);
    const foreign = editor.requests.filter((url) => url !== EDITOR_URL && url !== SPECTRUM_URL && !url.startsWith('data:'));
    expect(foreign).toEqual([]);
    await editor.close();
  });

  it('the built file names no external resource', () => {
    const html = readFileSync(documentPath, 'utf8');
    const styles = [...html.matchAll(/<style[^>]*>([\s\S]*?)<\/style>/g)].map((m) => m[1]).join('\n');
    const markup = html.replace(/<(script|style)[^>]*>[\s\S]*?<\/\1>/g, '');
    expect(markup.match(/<link\b[^>]*>/gi) ?? []).toEqual([]);
    expect(markup.match(/\b(src|href)\s*=\s*["']?(?!data:|#)[^\s"'>]+/gi) ?? []).toEqual([]);
    expect(styles.match(/@import[^;]*/g) ?? []).toEqual([]);
    const urls = [...styles.matchAll(/url\(\s*["']?([^"')]*)/g)].map((m) => m[1].slice(0, 20));
    expect(urls.length).toBeGreaterThanOrEqual(2); // the two font faces
    expect(urls.filter((url) => !url.startsWith('data:'))).toEqual([]);
    // Addresses in the text are only XML namespaces, a licence banner and error help texts.
    const addresses = new Set([...html.matchAll(/https?:\/\/[\w.-]+/g)].map((m) => m[0]));
    const allowed = ['http://www.w3.org', 'https://tailwindcss.com', 'https://vuejs.org'];
    expect([...addresses].filter((address) => !allowed.includes(address))).toEqual([]);
  });
});

describe('geometry at display scale 11', () => {
  it('matches the layout', async () => {
    const editor = await browser.open();
    const box = async (selector: string) => (await editor.page.locator(selector).first().boundingBox())!;
    const window = await box('[data-testid="editor-window"]');
    expect([window.width, window.height]).toEqual([979, 423.5]);
    expect((await box('[data-testid="spectrum"]')).height).toBe(165);
    const column = await box('[data-knob="Mix"]');
    expect(column.width).toBe(88);
    const dial = await box('[data-knob="Mix"] canvas');
    expect(dial.height).toBe(55);
    expect((await box('[data-testid="footer"]')).height).toBe(44);
    expect((await box('[data-testid="preset-pill"]')).width).toBe(242);
    // Every knob column is the same and nothing hangs out of the window.
    const columns = await editor.page.locator('[data-knob]').evaluateAll((els) => els.map((el) => el.getBoundingClientRect().width));
    expect(columns).toEqual(Array(8).fill(88));
    await editor.close();
  });

  it('saves screenshots of the whole editor with a spectrum frame', async () => {
    mkdirSync(artifacts, { recursive: true });
    const frame = mockFrame();
    const editor = await browser.open({
      spectrum: () => frame,
      initialState: defaultState([
        { name: 'VeskPlugin__ParameterValue', detail: { id: 8, base: 0.12, mod: 0 } },
        { name: 'VeskPlugin__ParameterValue', detail: { id: 9, base: 0.86, mod: 0 } },
        { name: 'StateDomain_PresetMeta', detail: { displayName: 'Glass Cathedral', dirty: true } },
      ]),
    });
    await expect.poll(() => editor.page.locator('[data-testid="spectrum"]').getAttribute('data-bands')).toBe('240');
    await editor.page.waitForTimeout(200);
    await editor.page.screenshot({ path: join(artifacts, 'editor-scale-11.png') });
    await editor.page.hover('[data-knob="Rate"] canvas');
    await editor.page.screenshot({ path: join(artifacts, 'editor-scale-11-hover-rate.png') });
    await editor.close();
  });
});

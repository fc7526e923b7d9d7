import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { artifactsDir, Browser, defaultState, type Editor } from './harness';

let browser: Browser;
beforeAll(async () => {
  browser = await Browser.launch();
});
afterAll(async () => {
  await browser.close();
});

async function withEditor(run: (editor: Editor) => Promise<void>, options: Parameters<Browser['open']>[0] = {}) {
  const editor = await browser.open(options);
  try {
    await run(editor);
  } finally {
    await editor.close();
  }
}

describe('errors', () => {
  it('shows three errors one after another, each acknowledged with its id', () =>
    withEditor(async (editor) => {
      await editor.clearMessages();
      for (const id of [7, 8, 9]) await editor.raise('VeskPlugin__Error', { id, message: `Problem ${id}$nsecond line` });
      await editor.raise('VeskPlugin__Error', { id: 7, message: 'Problem 7' }); // already on screen
      const dialog = editor.page.locator('[data-testid="error-dialog"]');
      for (const id of [7, 8, 9]) {
        await expect.poll(() => dialog.locator('[data-testid="error-message"]').innerHTML()).toBe(`<p>Problem ${id}<br>second line</p>`);
        if (id === 7) {
          mkdirSync(artifactsDir, { recursive: true });
          await editor.page.screenshot({ path: join(artifactsDir, 'error-dialog.png') });
        }
        await editor.page.keyboard.press('Escape'); // cannot close it
        await dialog.click({ position: { x: 5, y: 5 } }); // nor can a click outside the card
        expect(await dialog.count()).toBe(1);
        await dialog.locator('[data-testid="error-ok"]').click();
      }
      await expect.poll(() => dialog.count()).toBe(0);
      const acks = (await editor.messages()).filter((m) => m.type === 'ErrorAcknowledged');
      expect(acks).toEqual([7, 8, 9].map((id) => ({ type: 'ErrorAcknowledged', id })));
    }));

  it('shows a file name with markup in it as text', () =>
    withEditor(async (editor) => {
      await editor.raise('VeskPlugin__Error', {
        id: 1,
        message: 'Could not load preset "<img src=x onerror=window.__injected=1>.nvr"$pIt was skipped.',
      });
      const message = editor.page.locator('[data-testid="error-message"]');
      await expect.poll(() => message.locator('p').count()).toBe(2);
      expect(await message.locator('img').count()).toBe(0);
      expect(await message.locator('p').first().textContent()).toBe('Could not load preset "<img src=x onerror=window.__injected=1>.nvr"');
      expect(await editor.page.evaluate(() => (window as unknown as { __injected?: number }).__injected)).toBeUndefined();
    }));
});

describe('zoom', () => {
  it.each([
    [14, 'zoom-in', null],
    [8, 'zoom-out', null],
    [11, 'zoom-in', 12],
    [11, 'zoom-out', 10],
  ])('at display scale %d, %s sends %s', (scale, button, sent) =>
    withEditor(
      async (editor) => {
        await editor.clearMessages();
        await editor.page.locator(`[data-testid="${button}"]`).click();
        const messages = (await editor.messages()).filter((m) => m.type === 'SetDisplayScale');
        expect(messages).toEqual(sent === null ? [] : [{ type: 'SetDisplayScale', value: sent }]);
        const fontSize = await editor.page.evaluate(() => getComputedStyle(document.documentElement).fontSize);
        expect(fontSize).toBe(`${sent ?? scale}px`);
      },
      { initialState: defaultState([{ name: 'VeskPlugin__DisplayScale', detail: { value: scale } }]) },
    ),
  );
});

describe('keyboard', () => {
  it('forwards keys only while no text field has focus', () =>
    withEditor(async (editor) => {
      const first = await editor.messages();
      expect(first.filter((m) => m.type === 'SetKeyboardCapture')).toEqual([{ type: 'SetKeyboardCapture', active: false }]);
      await editor.clearMessages();
      await editor.page.keyboard.press('Space');
      expect(await editor.messages()).toEqual([
        { type: 'ForwardKeyPress', down: true, virtual_key: 32, code: 'Space', location: 0, repeat: false, alt_key: false },
        { type: 'ForwardKeyPress', down: false, virtual_key: 32, code: 'Space', location: 0, repeat: false, alt_key: false },
      ]);

      await editor.page.locator('[data-knob="Mix"] canvas').click({ modifiers: ['Control'] });
      await editor.clearMessages();
      await editor.page.keyboard.type('12');
      expect(await editor.messages()).toEqual([]);
      // Escape leaves the field on key down; only its key up reaches the host.
      await editor.page.keyboard.press('Escape');
      const after = await editor.messages();
      expect(after[0]).toEqual({ type: 'SetKeyboardCapture', active: false });
      expect(after.filter((m) => m.type === 'ForwardKeyPress' && m.down === true)).toEqual([]);
    }));

  it('takes the keyboard while a text field has focus', () =>
    withEditor(async (editor) => {
      await editor.clearMessages();
      await editor.page.locator('[data-knob="Tone"] canvas').click({ modifiers: ['Control'] });
      const captures = async () => (await editor.messages()).filter((m) => m.type === 'SetKeyboardCapture');
      await expect.poll(captures).toEqual([{ type: 'SetKeyboardCapture', active: true }]);
    }));
});

describe('header', () => {
  it('hides undo and redo when the host has its own undo', () =>
    withEditor(
      async (editor) => {
        expect(await editor.page.locator('[data-testid="undo-redo"]').count()).toBe(0);
      },
      { hostUndo: true },
    ));

  it('undo and redo send only while possible', () =>
    withEditor(async (editor) => {
      await editor.clearMessages();
      await editor.page.locator('[data-testid="undo"]').click({ force: true });
      await editor.page.locator('[data-testid="redo"]').click({ force: true });
      expect(await editor.messages()).toEqual([]);
      expect(await editor.page.locator('[data-testid="undo"]').evaluate((el) => getComputedStyle(el).cursor)).toBe('not-allowed');
      await editor.raise('StateDomain_Undo', { canUndo: true });
      await editor.page.locator('[data-testid="undo"]').click();
      await editor.page.locator('[data-testid="redo"]').click({ force: true });
      expect(await editor.messages()).toEqual([{ type: 'Undo' }]);
    }));

  it('cuts a long preset name with an ellipsis and keeps the dirty mark in view', () =>
    withEditor(
      async (editor) => {
        const name = editor.page.locator('[data-testid="preset-name"] span').first();
        const truncated = await name.evaluate((el) => el.scrollWidth > el.clientWidth && getComputedStyle(el).textOverflow === 'ellipsis');
        expect(truncated).toBe(true);
        const pill = (await editor.page.locator('[data-testid="preset-pill"]').boundingBox())!;
        const star = (await editor.page.locator('[data-testid="preset-dirty"]').boundingBox())!;
        expect(star.x + star.width).toBeLessThanOrEqual(pill.x + pill.width);
      },
      {
        initialState: defaultState([
          { name: 'StateDomain_PresetMeta', detail: { displayName: 'An Extremely Long Preset Name That Cannot Fit', dirty: true } },
        ]),
      },
    ));

  it('preset controls send their messages, the name with its box corner', () =>
    withEditor(async (editor) => {
      await editor.clearMessages();
      const page = editor.page;
      await page.getByLabel('Open preset folder').click();
      await page.getByLabel('Save preset').click();
      await page.getByLabel('Previous preset').click();
      await page.getByLabel('Next preset').click();
      await page.locator('[data-testid="preset-name"]').click();
      const box = (await page.locator('[data-testid="preset-name"]').boundingBox())!;
      expect(await editor.messages()).toEqual([
        { type: 'OpenPresetFolder' },
        { type: 'SavePreset' },
        { type: 'LoadNextPreset', forward: false },
        { type: 'LoadNextPreset', forward: true },
        { type: 'OpenPresetSelection', x: box.x, y: box.y + box.height },
      ]);
    }));

  it('the help line shows the help of the control under the pointer', () =>
    withEditor(async (editor) => {
      await editor.page.locator('[data-knob="Rate"] canvas').hover();
      const help = editor.page.locator('[data-testid="help-line"]');
      await expect.poll(() => help.innerHTML()).toBe('<p>How often new sparkles are created.</p>');
      await editor.page.mouse.move(500, 400);
      await expect.poll(() => help.innerHTML()).toBe('');
    }));
});

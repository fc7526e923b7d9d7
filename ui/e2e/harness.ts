import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium, type BrowserContext, type Page } from 'playwright-core';

// Runs the built document in Debian's Chromium with a mock of the plug-in's side: the same
// injected scripts the web view adds (initial state, send script, constants), a window.ipc that
// records every message, and a spectrum protocol served from the test.

const uiDir = join(import.meta.dirname, '..');
export const documentPath = process.env.NIVORA_UI_DOCUMENT ?? join(uiDir, 'dist', 'index.html');
const sendScript = readFileSync(join(uiDir, 'send_script.js'), 'utf8');

/** Screenshots kept as test artifacts. */
export const artifactsDir = join(process.env.NIVORA_BUILD_DIR ?? join(uiDir, '..', 'build'), 'ui-artifacts');

export const EDITOR_URL = 'http://editor.localhost/';
export const SPECTRUM_URL = 'http://spectrum.localhost/fetch';

export interface InitialEvent {
  name: string;
  detail?: unknown;
}

export interface EditorOptions {
  initialState?: InitialEvent[];
  hostUndo?: boolean;
  forwarding?: boolean;
  /** Body of each spectrum reply; null answers "null". Default: always "null". */
  spectrum?: () => unknown;
  viewport?: { width: number; height: number };
}

/** A full state push; `overrides` come last, before its end. */
export function defaultState(overrides: InitialEvent[] = []): InitialEvent[] {
  return [
    { name: 'VeskPlugin__Transport', detail: { tempo: 120 } },
    { name: 'VeskPlugin__DisplayScale', detail: { value: 11 } },
    { name: 'StateDomain_Undo', detail: { canUndo: false, canRedo: false } },
    { name: 'StateDomain_PresetMeta', detail: { pathInPresetDir: null, displayName: 'Init Preset', dirty: false } },
    { name: 'VeskPlugin__AudioState', detail: { activated: true, sampleRate: 48000 } },
    ...overrides,
    { name: 'VeskPlugin__StatePushed' },
  ];
}

/** The scripts the plug-in injects, in its order, each run as a classic script of its own. */
function injectedScripts(options: EditorOptions): string[] {
  const state = options.initialState ?? defaultState();
  return [
    'window.__messages = []; window.__times = [];' +
      'window.ipc = { postMessage: (text) => { window.__messages.push(String(text)); window.__times.push(performance.now()); } };',
    `window.VeskPlugin__InitialState = ${JSON.stringify(state)};`,
    sendScript,
    'function VeskPlugin__customProtocolUrl(protocol) { return "http://" + protocol + ".localhost/fetch"; }',
    `const VeskPlugin__HasHostUndoExtension = ${options.hostUndo === true};`,
    `const VeskPlugin__KeyPressForwardingEnabled = ${options.forwarding !== false};`,
    'const VeskPlugin__Info__Version = "1.0.1"; const VeskPlugin__Info__BuildDate = "Sun, 12 Jul 2026 18:31:51 +0000"; ' +
      'const VeskPlugin__Info__BuildProfile = "debug"; const VeskPlugin__Info__BuildTarget = "x86_64-unknown-linux-gnu"; ' +
      'const VeskPlugin__Info__PluginFormat = "CLAP";',
  ];
}

export class Browser {
  private constructor(
    readonly context: BrowserContext,
    private readonly profile: string,
  ) {}

  static async launch(): Promise<Browser> {
    const profile = mkdtempSync(join(tmpdir(), 'nivora-ui-'));
    const context = await chromium.launchPersistentContext(profile, {
      executablePath: process.env.NIVORA_CHROMIUM ?? '/usr/bin/chromium',
      headless: true,
      args: [
        '--headless',
        '--no-sandbox',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
      ],
      viewport: { width: 979, height: 424 },
      deviceScaleFactor: 1,
    });
    return new Browser(context, profile);
  }

  async open(options: EditorOptions = {}): Promise<Editor> {
    const page = await this.context.newPage();
    if (options.viewport) await page.setViewportSize(options.viewport);
    const html = readFileSync(documentPath, 'utf8');
    const requests: string[] = [];
    page.on('request', (request) => requests.push(request.url()));
    await page.route('**/*', async (route) => {
      const url = route.request().url();
      if (url === EDITOR_URL) {
        await route.fulfill({ status: 200, contentType: 'text/html', body: html });
      } else if (url === SPECTRUM_URL) {
        const body = options.spectrum ? options.spectrum() : null;
        await route.fulfill({
          status: 200,
          headers: {
            'access-control-allow-origin': '*',
            'access-control-allow-methods': 'GET, POST, OPTIONS',
            'access-control-allow-headers': 'Content-Type',
          },
          body: typeof body === 'string' ? body : JSON.stringify(body),
        });
      } else {
        await route.abort();
      }
    });
    // Through CDP rather than addInitScript, which wraps scripts in a function: top-level
    // const and function declarations must become globals, as in the plug-in's web view.
    const cdp = await this.context.newCDPSession(page);
    await cdp.send('Page.enable');
    for (const source of injectedScripts(options)) {
      await cdp.send('Page.addScriptToEvaluateOnNewDocument', { source });
    }
    await page.goto(EDITOR_URL);
    return new Editor(page, requests);
  }

  async close(): Promise<void> {
    await this.context.close();
    rmSync(this.profile, { recursive: true, force: true });
  }
}

export type Message = Record<string, unknown> & { type: string };

export class Editor {
  constructor(
    readonly page: Page,
    readonly requests: string[],
  ) {}

  async messages(): Promise<Message[]> {
    const texts = await this.page.evaluate(() => (window as unknown as { __messages: string[] }).__messages);
    return texts.map((text) => JSON.parse(text) as Message);
  }

  /** When each message was posted, in the page's milliseconds. */
  async messageTimes(): Promise<number[]> {
    return this.page.evaluate(() => (window as unknown as { __times: number[] }).__times);
  }

  async clearMessages(): Promise<void> {
    await this.page.evaluate(() => {
      const w = window as unknown as { __messages: string[]; __times: number[] };
      w.__messages.splice(0);
      w.__times.splice(0);
    });
  }

  async raise(name: string, detail?: unknown): Promise<void> {
    await this.page.evaluate(
      ([n, d]) => window.dispatchEvent(d === undefined ? new CustomEvent(n as string) : new CustomEvent(n as string, { detail: d })),
      [name, detail] as const,
    );
  }

  /** A knob's dial centre in page coordinates. */
  async dialCentre(name: string): Promise<{ x: number; y: number }> {
    const box = (await this.page.locator(`[data-knob="${name}"] canvas`).boundingBox())!;
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  }

  async close(): Promise<void> {
    await this.page.close();
  }
}

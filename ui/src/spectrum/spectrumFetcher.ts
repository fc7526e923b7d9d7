import { acceptFrame, type SpectrumFrame } from './spectrumFrame';

// Pulls the newest frame, at most one request at a time; a failure stops polling for good
// (the picture keeps running on the last frame until the editor is reopened). A reply equal to
// the last one (a silent engine sends the same frame again and again) is no new frame.

export class SpectrumFetcher {
  frame: SpectrumFrame | null = null;
  inFlight = false;
  failed = false;
  /** Called when a new frame has arrived. */
  onFrame: (() => void) | null = null;
  private lastText: string | null = null;

  constructor(
    private readonly url: string | null,
    private readonly fetchFn: typeof fetch = (...args) => fetch(...args),
  ) {
    if (url === null) this.failed = true; // not inside the plug-in: nothing to ask
  }

  /** Asks for the newest frame unless a request is still out; true when it asked. */
  poll(): boolean {
    if (this.inFlight || this.failed || this.url === null) return false;
    this.inFlight = true;
    this.fetchFn(this.url, { mode: 'cors', headers: { Accept: '*/*' } })
      .then(async (response) => {
        if (!response.ok) throw new Error(`status ${response.status}`);
        const text = await response.text();
        if (text === this.lastText) return;
        const frame = acceptFrame(JSON.parse(text));
        this.lastText = text;
        if (!frame) return;
        this.frame = frame;
        this.onFrame?.();
      })
      .catch(() => {
        this.failed = true;
      })
      .finally(() => {
        this.inFlight = false;
      });
    return true;
  }
}

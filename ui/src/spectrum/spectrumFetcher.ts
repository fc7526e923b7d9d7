import { acceptFrame, type SpectrumFrame } from './spectrumFrame';

// Pulls the newest frame, at most one request at a time; a failure stops polling for good
// (the picture keeps running on the last frame until the editor is reopened).

export class SpectrumFetcher {
  frame: SpectrumFrame | null = null;
  inFlight = false;
  failed = false;

  constructor(
    private readonly url: string | null,
    private readonly fetchFn: typeof fetch = (...args) => fetch(...args),
  ) {
    if (url === null) this.failed = true; // not inside the plug-in: nothing to ask
  }

  /** Called at the start of every display frame. */
  poll(): void {
    if (this.inFlight || this.failed || this.url === null) return;
    this.inFlight = true;
    this.fetchFn(this.url, { mode: 'cors', headers: { Accept: '*/*' } })
      .then(async (response) => {
        if (!response.ok) throw new Error(`status ${response.status}`);
        const frame = acceptFrame(await response.json());
        if (frame) this.frame = frame;
      })
      .catch(() => {
        this.failed = true;
      })
      .finally(() => {
        this.inFlight = false;
      });
  }
}

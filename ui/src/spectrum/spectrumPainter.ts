import { GlowRenderer, type GlowBands, type GlowColours } from './glowRenderer';
import { curvePoints, levelHeight, traceCurve, xOf, type Point } from './spectrumGeometry';
import type { SpectrumFrame } from './spectrumFrame';
import { STAR_COLOUR, starPivot, starPositions, starRotation } from './starField';

// Draws one display frame of the spectrum view onto a 2D canvas.

const SPARKLE_GLOW: GlowColours = [[52, 255, 103], [34, 226, 184], [126, 183, 188]];
const SHIMMER_GLOW: GlowColours = [[47, 162, 183], [98, 247, 178], [112, 255, 208]];
const LEFT_LINE: GlowColours = SPARKLE_GLOW;
const RIGHT_LINE: GlowColours = [[168, 85, 247], [236, 72, 153], [148, 159, 173]];
const SPARKLE_GLOW_ALPHA = 0.88;
const SHIMMER_GLOW_ALPHA = 1;
const SPARKLE_LINE_WIDTH = 1.25;
const CUT_SHADE = 'rgba(0,0,0,0.42)';

export interface SpectrumScene {
  width: number;
  height: number;
  ratio: number;
  frame: SpectrumFrame | null;
  phase: number;
  /** Seconds since the document was loaded. */
  seconds: number;
  cuts: { low: number; high: number };
}

interface Cached {
  key: string;
  canvas: HTMLCanvasElement;
}

interface GlowLayer extends Cached {
  /** The columns with any light; null when the pass is dark. */
  columns: { first: number; last: number } | null;
}

/** A turn of the star field that moves no star by this many CSS pixels keeps the layer. */
const STAR_LAYER_STEP = 0.25;

function makeCanvas(width: number, height: number): HTMLCanvasElement {
  const canvas = document.createElement('canvas');
  canvas.width = Math.max(1, Math.round(width));
  canvas.height = Math.max(1, Math.round(height));
  return canvas;
}

const rgba = (c: readonly number[], a: number) => `rgba(${c[0]},${c[1]},${c[2]},${a})`;

export class SpectrumPainter {
  private background: Cached | null = null;
  private stars: Cached | null = null;
  private starLayer: (Cached & { rotation: number }) | null = null;
  private readonly glowLayers: GlowLayer[] = [];
  private glowFor: { frame: SpectrumFrame; key: string } | null = null;
  private readonly glow = new GlowRenderer();

  paint(ctx: CanvasRenderingContext2D, scene: SpectrumScene): void {
    const { width, height, ratio } = scene;
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.globalCompositeOperation = 'source-over';
    ctx.clearRect(0, 0, width, height);
    ctx.drawImage(this.backgroundFor(width, height, ratio), 0, 0, width, height);

    const frame = scene.frame;
    const target = frame ? curvePoints(frame.hz, frame.targetDb, width, height) : [];
    if (frame && target.length > 0) this.paintFrame(ctx, scene, frame, target);

    const xLow = xOf(scene.cuts.low, width);
    const xHigh = xOf(scene.cuts.high, width);
    ctx.fillStyle = CUT_SHADE;
    ctx.fillRect(0, 0, xLow, height);
    ctx.fillRect(xHigh, 0, width - xHigh, height);

    this.paintStars(ctx, scene, target);
  }

  private paintFrame(ctx: CanvasRenderingContext2D, scene: SpectrumScene, frame: SpectrumFrame, target: Point[]): void {
    const { width, height } = scene;
    ctx.save();
    clipAboveCurve(ctx, target, width, height);

    const glowKey = `${width}x${height}|${scene.phase}`;
    if (this.glowFor?.frame !== frame || this.glowFor.key !== glowKey) {
      const bands = glowBands(frame, width);
      const loudest = frame.sparkleLeftDb.map((l, i) => Math.max(l, frame.sparkleRightDb[i]));
      this.renderGlow(0, scene, { ...bands, db: pick(loudest, bands.index) }, SPARKLE_GLOW, SPARKLE_GLOW_ALPHA);
      this.renderGlow(1, scene, { ...bands, db: pick(frame.sparkleShimmerDb, bands.index) }, SHIMMER_GLOW, SHIMMER_GLOW_ALPHA);
      this.glowFor = { frame, key: glowKey };
    }
    for (const layer of this.glowLayers) this.paintGlow(ctx, scene, layer);

    const left = curvePoints(frame.hz, frame.sparkleLeftDb, width, height);
    const right = curvePoints(frame.hz, frame.sparkleRightDb, width, height);
    fillUnder(ctx, left, height, [54, 255, 174], 0.2);
    fillUnder(ctx, right, height, [236, 72, 153], 0.18);
    ctx.restore();

    // Screening with a flat grey g gives d + g(1 - d), which is white laid over at alpha g: the
    // same light under the curve through the cheap blend.
    ctx.beginPath();
    traceUnder(ctx, target, height);
    ctx.fillStyle = `rgba(255,255,255,${10 / 255})`;
    ctx.fill();

    ctx.lineJoin = 'round';
    ctx.lineCap = 'round';
    ctx.beginPath();
    traceCurve(ctx, target);
    ctx.strokeStyle = 'rgba(200,200,200,0.1)';
    ctx.lineWidth = 1;
    ctx.stroke();

    strokeSparkle(ctx, left, width, LEFT_LINE);
    strokeSparkle(ctx, right, width, RIGHT_LINE);
  }

  /** One glow pass into its layer, with the columns it reaches. */
  private renderGlow(pass: number, scene: SpectrumScene, bands: GlowBands, colours: GlowColours, peak: number): void {
    const buffer = this.glow.render(bands, scene.width, scene.height, scene.phase, colours, peak);
    const key = `${buffer.width}x${buffer.height}`;
    let layer = this.glowLayers[pass];
    if (layer?.key !== key) layer = this.glowLayers[pass] = { key, canvas: makeCanvas(buffer.width, buffer.height), columns: null };
    layer.columns = this.glow.litColumns;
    const glowCtx = layer.canvas.getContext('2d');
    if (!glowCtx || !layer.columns) return;
    glowCtx.putImageData(new ImageData(buffer.data, buffer.width, buffer.height), 0, 0);
  }

  private paintGlow(ctx: CanvasRenderingContext2D, scene: SpectrumScene, layer: GlowLayer): void {
    if (!layer.columns) return;
    // Only the lit columns and a margin of dark ones, so the smoothing at the edges is as over
    // the whole layer.
    const cols = layer.canvas.width;
    const first = Math.max(0, layer.columns.first - 2);
    const end = Math.min(cols, layer.columns.last + 3);
    const scale = scene.width / cols;
    ctx.save();
    ctx.globalCompositeOperation = 'lighter';
    ctx.imageSmoothingEnabled = true;
    ctx.drawImage(layer.canvas, first, 0, end - first, layer.canvas.height, first * scale, 0, (end - first) * scale, scene.height);
    ctx.restore();
  }

  private paintStars(ctx: CanvasRenderingContext2D, scene: SpectrumScene, target: Point[]): void {
    const { width, height, ratio } = scene;
    const layer = this.starLayerFor(width, height, ratio, starRotation(scene.seconds));
    // The curve never rises above its highest point: the rows above it need no clip, which is
    // what costs (a mask over everything it covers), and most frames rest near the floor.
    let top = height;
    for (const point of target) top = Math.min(top, point.y);
    const rows = Math.max(0, Math.min(layer.height, Math.floor(top * ratio) - 1));
    const split = rows / ratio;
    if (rows > 0) ctx.drawImage(layer, 0, 0, layer.width, rows, 0, 0, width, split);
    if (rows >= layer.height) return;
    ctx.save();
    ctx.beginPath();
    ctx.rect(0, split, width, height - split);
    ctx.clip();
    if (target.length > 0) clipAboveCurve(ctx, target, width, height);
    ctx.drawImage(layer, 0, rows, layer.width, layer.height - rows, 0, split, width, height - split);
    ctx.restore();
  }

  /** The turned star field over the view, in device pixels, as it would be drawn directly. */
  private starLayerFor(width: number, height: number, ratio: number, rotation: number): HTMLCanvasElement {
    const key = `${width}x${height}@${ratio}`;
    const stars = this.starsFor(width, height);
    const reach = stars.width / 2; // no star is farther than this from the pivot
    if (this.starLayer?.key === key && Math.abs(rotation - this.starLayer.rotation) * reach < STAR_LAYER_STEP) {
      return this.starLayer.canvas;
    }
    if (this.starLayer?.key !== key) this.starLayer = { key, canvas: makeCanvas(width * ratio, height * ratio), rotation };
    this.starLayer.rotation = rotation;
    const ctx = this.starLayer.canvas.getContext('2d')!;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, this.starLayer.canvas.width, this.starLayer.canvas.height);
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    const pivot = starPivot(width, height);
    ctx.translate(pivot.x, pivot.y);
    ctx.rotate(rotation);
    const side = stars.width;
    ctx.drawImage(stars, -side / 2, -side / 2);
    return this.starLayer.canvas;
  }

  private backgroundFor(width: number, height: number, ratio: number): HTMLCanvasElement {
    const key = `${width}x${height}@${ratio}`;
    if (this.background?.key === key) return this.background.canvas;
    const canvas = makeCanvas(width * ratio, height * ratio);
    const ctx = canvas.getContext('2d')!;
    ctx.scale(ratio, ratio);
    const base = ctx.createLinearGradient(0, 0, width, height);
    base.addColorStop(0, '#12091f');
    base.addColorStop(0.35, '#071326');
    base.addColorStop(0.7, '#061615');
    base.addColorStop(1, '#06070d');
    ctx.fillStyle = base;
    ctx.fillRect(0, 0, width, height);
    const tint = ctx.createLinearGradient(0, 0, width, 0.7 * height);
    tint.addColorStop(0, 'rgba(168,85,247,0.1)');
    tint.addColorStop(0.45, 'rgba(34,211,238,0.1)');
    tint.addColorStop(0.75, 'rgba(54,255,174,0.15)');
    tint.addColorStop(1, 'rgba(54,255,174,0.12)');
    ctx.globalCompositeOperation = 'lighter';
    ctx.fillStyle = tint;
    ctx.fillRect(0, 0, width, height);
    const shade = ctx.createLinearGradient(0, 0, 0, height);
    shade.addColorStop(0, 'rgba(0,0,0,0)');
    shade.addColorStop(1, 'rgba(0,0,0,0.4)');
    ctx.globalCompositeOperation = 'source-over';
    ctx.fillStyle = shade;
    ctx.fillRect(0, 0, width, height);
    this.background = { key, canvas };
    return canvas;
  }

  /** Drawn in CSS pixels: the dots are single pixels, and the square is large. */
  private starsFor(width: number, height: number): HTMLCanvasElement {
    const key = `${width}x${height}`;
    if (this.stars?.key === key) return this.stars.canvas;
    const { side, stars } = starPositions(width, height);
    const canvas = makeCanvas(Math.ceil(side), Math.ceil(side));
    const ctx = canvas.getContext('2d')!;
    ctx.fillStyle = STAR_COLOUR;
    for (const [x, y] of stars) ctx.fillRect(x, y, 1, 1);
    this.stars = { key, canvas };
    return canvas;
  }
}

/** Bands with a usable frequency, as glow input (db filled in per pass). */
function glowBands(frame: SpectrumFrame, width: number): Omit<GlowBands, 'db'> & { index: number[] } {
  const index: number[] = [];
  const x: number[] = [];
  const targetHeight: number[] = [];
  frame.hz.forEach((f, i) => {
    if (!Number.isFinite(f) || f <= 0) return;
    index.push(i);
    x.push(xOf(f, width));
    targetHeight.push(Number.isFinite(frame.targetDb[i]) ? levelHeight(frame.targetDb[i]) : 0);
  });
  return { index, x, targetHeight };
}

function pick(values: number[], index: number[]): number[] {
  return index.map((i) => values[i]);
}

function traceUnder(ctx: CanvasRenderingContext2D, points: Point[], height: number): void {
  traceCurve(ctx, points);
  ctx.lineTo(points[points.length - 1].x, height);
  ctx.lineTo(points[0].x, height);
  ctx.closePath();
}

/** Clips to the view minus the area between the curve and the bottom edge. */
function clipAboveCurve(ctx: CanvasRenderingContext2D, target: Point[], width: number, height: number): void {
  ctx.beginPath();
  ctx.rect(0, 0, width, height);
  traceUnder(ctx, target, height);
  ctx.clip('evenodd');
}

function fillUnder(ctx: CanvasRenderingContext2D, points: Point[], height: number, colour: readonly number[], alpha: number): void {
  if (points.length === 0) return;
  const gradient = ctx.createLinearGradient(0, 0, 0, height);
  gradient.addColorStop(0, rgba(colour, alpha));
  gradient.addColorStop(0.6, rgba(colour, 0.35 * alpha));
  gradient.addColorStop(1, rgba(colour, 0));
  ctx.beginPath();
  traceUnder(ctx, points, height);
  ctx.fillStyle = gradient;
  ctx.fill();
}

// A sparkle line is stroked in stretches of one solid colour each, the colour its gradient has
// at the stretch's middle: a gradient is worked out for every pixel a line covers, which made
// the two spiky lines the dearest part of a paint, and across one stretch the gradient moves by
// less than a step anyone could see. Stretches end where the line runs flat along the floor
// when they can, and otherwise at a joint between two segments, where both pieces share the
// tangent; butt ends meet there without overlapping.
const STRETCH_MIN = 16;
const STRETCH_MAX = 40;
const SPARKLE_STOPS = [0, 0.4, 1] as const;
const SPARKLE_ALPHAS = [0.644, 0.92, 0.736] as const;

type PathOp = readonly [x: number, y: number] | readonly [cx: number, cy: number, x: number, y: number];

function recordCurve(points: Point[]): { start: Point; ops: PathOp[] } {
  const ops: PathOp[] = [];
  let start: Point = points[0];
  traceCurve(
    {
      moveTo: (x, y) => (start = { x, y }),
      lineTo: (x, y) => ops.push([x, y]),
      quadraticCurveTo: (cx, cy, x, y) => ops.push([cx, cy, x, y]),
    },
    points,
  );
  return { start, ops };
}

/** The sparkle gradient's colour at u (0 left edge, 1 right edge). */
export function sparkleColour(colours: GlowColours, u: number): string {
  const at = Math.min(1, Math.max(0, u));
  const k = at <= SPARKLE_STOPS[1] ? 0 : 1;
  const t = (at - SPARKLE_STOPS[k]) / (SPARKLE_STOPS[k + 1] - SPARKLE_STOPS[k]);
  const mix = (a: number, b: number) => a + (b - a) * t;
  const [from, to] = [colours[k], colours[k + 1]];
  return `rgba(${Math.round(mix(from[0], to[0]))},${Math.round(mix(from[1], to[1]))},${Math.round(mix(from[2], to[2]))},${mix(SPARKLE_ALPHAS[k], SPARKLE_ALPHAS[k + 1]).toFixed(3)})`;
}

function strokeSparkle(ctx: CanvasRenderingContext2D, points: Point[], width: number, colours: GlowColours): void {
  if (points.length === 0) return;
  const { start, ops } = recordCurve(points);
  ctx.lineWidth = SPARKLE_LINE_WIDTH;
  ctx.lineJoin = 'round';
  ctx.lineCap = 'butt';
  let from = start;
  let end = start;
  let piece: PathOp[] = [];
  const stroke = () => {
    if (piece.length === 0) return;
    ctx.beginPath();
    ctx.moveTo(from.x, from.y);
    for (const op of piece) {
      if (op.length === 2) ctx.lineTo(op[0], op[1]);
      else ctx.quadraticCurveTo(op[0], op[1], op[2], op[3]);
    }
    ctx.strokeStyle = sparkleColour(colours, (from.x + end.x) / 2 / width);
    ctx.stroke();
    from = end;
    piece = [];
  };
  for (const op of ops) {
    const before = end;
    end = op.length === 2 ? { x: op[0], y: op[1] } : { x: op[2], y: op[3] };
    piece.push(op);
    const flat = op.length === 2 && before.y === end.y;
    const wide = end.x - from.x;
    if ((flat && wide >= STRETCH_MIN) || wide >= STRETCH_MAX) stroke();
  }
  stroke();
}

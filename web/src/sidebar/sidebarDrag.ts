// The sidebar's edge: a press becomes a resize only after a few pixels of
// travel, so a click still toggles the sidebar.
export const SIDEBAR_MIN = 208;
export const SIDEBAR_MAX = 480;
export const DRAG_START = 3;

export interface EdgePress {
  startX: number;
  startWidth: number;
  resizing: boolean;
  width: number;
}

export type EdgeRelease = { kind: "toggle" } | { kind: "resize"; width: number };

export function clampWidth(width: number): number {
  return Math.round(Math.min(SIDEBAR_MAX, Math.max(SIDEBAR_MIN, width)));
}

export function pressEdge(x: number, width: number): EdgePress {
  return { startX: x, startWidth: width, resizing: false, width };
}

// A sidebar on the right grows as the pointer moves left.
export function moveEdge(press: EdgePress, x: number, side: "left" | "right" = "left"): EdgePress {
  const travel = x - press.startX;
  if (!press.resizing && Math.abs(travel) < DRAG_START) return press;
  return { ...press, resizing: true, width: clampWidth(press.startWidth + (side === "left" ? travel : -travel)) };
}

export function releaseEdge(press: EdgePress): EdgeRelease {
  return press.resizing ? { kind: "resize", width: press.width } : { kind: "toggle" };
}

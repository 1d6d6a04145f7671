// Drag-and-drop bookkeeping of the desktop surface: when the drop mask shows and what a drop opens.

export interface DragTracker {
  depth: number;
  dragging: boolean;
}

export const IDLE_DRAG: DragTracker = { depth: 0, dragging: false };

/** Payload of the host's drag-drop events for the page's web view. */
export type HostDragDrop =
  | { type: "enter"; paths?: readonly string[] }
  | { type: "over" }
  | { type: "leave" }
  | { type: "drop"; paths?: readonly string[] };

/** Only drags that carry files may be dropped; dragged text or links are left to the page. */
export function carriesFiles(types: Iterable<string> | null | undefined): boolean {
  if (!types) return false;
  for (const t of types) if (t === "Files") return true;
  return false;
}

/**
 * A page drag-leave. The page's events never raise the depth, so any leave that reaches the surface
 * (also one between inner elements) clears the mask until the next drag-over sets it again.
 */
export function afterPageLeave(tracker: DragTracker): DragTracker {
  const depth = tracker.depth - 1;
  return depth <= 0 ? { depth: 0, dragging: false } : { depth, dragging: tracker.dragging };
}

/** Applies one host event; `openPath` is the first dropped path, the only one that opens. */
export function afterHostEvent(event: HostDragDrop): { tracker: DragTracker; openPath: string | null } {
  switch (event.type) {
    case "enter":
    case "over":
      return { tracker: { depth: 1, dragging: true }, openPath: null };
    case "drop": {
      const first = event.paths?.[0];
      return { tracker: IDLE_DRAG, openPath: typeof first === "string" && first ? first : null };
    }
    default:
      return { tracker: IDLE_DRAG, openPath: null };
  }
}

// Which groups the list shows: the newest pages of 30.
export const PAGE_GROUPS = 30;

export function shownFrom(groupCount: number, pages: number): number {
  return Math.max(0, groupCount - PAGE_GROUPS * pages);
}

// Pages needed to show the group at `index`.
export function pagesToShow(groupCount: number, index: number): number {
  return Math.ceil((groupCount - index) / PAGE_GROUPS);
}

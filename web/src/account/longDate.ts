// A date as the interface language writes it in full: "March 5, 2026",
// "2026年3月5日", "2026년 3월 5일", "2026年3月5日".
export function longDate(iso: string | null | undefined, language: string, timeZone?: string): string {
  if (!iso) return "";
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return "";
  return new Intl.DateTimeFormat(language, { year: "numeric", month: "long", day: "numeric", timeZone }).format(date);
}

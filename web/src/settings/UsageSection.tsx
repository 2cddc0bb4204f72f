// Translation usage counted on this computer: today and the last 30 days.
import { useEffect, useState } from "react";
import { backend, type UsageView } from "../backend";
import { useTexts } from "../texts/useTexts";
import { Row, Section } from "./Page";
import { groupedCounts } from "./usageFormat";

export function UsageSection({ active }: { active: boolean }) {
  const texts = useTexts();
  const [usage, setUsage] = useState<UsageView | null>(null);

  useEffect(() => {
    if (!active) return;
    let current = true;
    backend.usage().then(
      (answer) => current && setUsage(answer),
      // A failed read leaves the rows with their labels only.
      () => current && setUsage(null),
    );
    return () => {
      current = false;
    };
  }, [active]);

  // The tables build the line from the numbers as given; grouped digits go in
  // as text so the numbers read the way the user's locale writes them.
  const countsLine = texts.usageCounts as unknown as (requests: string, sent: string, received: string) => string;
  const line = (counts: UsageView["today"]) => {
    const grouped = groupedCounts(counts, navigator.language);
    return countsLine(grouped.requests, grouped.sent, grouped.received);
  };

  return (
    <Section title={texts.sectionUsage} hint={texts.usageHint}>
      <Row label={texts.usageToday} hint={usage ? line(usage.today) : undefined} />
      <Row label={texts.usageMonth} hint={usage ? line(usage.month) : undefined} />
    </Section>
  );
}

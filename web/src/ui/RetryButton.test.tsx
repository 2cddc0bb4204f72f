import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { RETRY_SHOWN_FOR, RetryButton } from "./RetryButton";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const button = () => screen.getByRole("button", { name: "Try again" });

describe("RetryButton", () => {
  it("shows that it tried even when the attempt fails again at once", async () => {
    const retry = vi.fn(() => Promise.reject(new Error("still down")).catch(() => {}));
    render(<RetryButton onRetry={retry}>Try again</RetryButton>);
    await act(async () => fireEvent.click(button()));
    expect(retry).toHaveBeenCalledTimes(1);
    // Failed already, and still shown as trying, so that the press is seen to do something.
    expect(button()).toBeDisabled();
    expect(button()).toHaveAttribute("aria-busy", "true");
    await act(async () => vi.advanceTimersByTime(RETRY_SHOWN_FOR));
    expect(button()).toBeEnabled();
    expect(button()).not.toHaveAttribute("aria-busy", "true");
  });

  it("stays busy while a slow attempt runs, and takes one press at a time", async () => {
    let finish = () => {};
    const retry = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    render(<RetryButton onRetry={retry}>Try again</RetryButton>);
    await act(async () => fireEvent.click(button()));
    await act(async () => vi.advanceTimersByTime(RETRY_SHOWN_FOR * 3));
    expect(button()).toBeDisabled();
    fireEvent.click(button());
    expect(retry).toHaveBeenCalledTimes(1);
    await act(async () => finish());
    expect(button()).toBeEnabled();
  });

  it("keeps showing the try across a redraw that replaces it, by its key", async () => {
    const retry = vi.fn();
    const { unmount } = render(<RetryButton onRetry={retry} retryKey="m1">Try again</RetryButton>);
    await act(async () => fireEvent.click(button()));
    unmount();
    render(<RetryButton onRetry={retry} retryKey="m1">Try again</RetryButton>);
    expect(button()).toHaveAttribute("aria-busy", "true");
    await act(async () => vi.advanceTimersByTime(RETRY_SHOWN_FOR));
    expect(button()).toBeEnabled();
    // Another message's button was never pressed.
    render(<RetryButton onRetry={retry} retryKey="m2">Try again</RetryButton>);
    expect(screen.getAllByRole("button", { name: "Try again" })[1]).toBeEnabled();
  });
});

import { act, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it } from "vitest";
import { renderInScope, setApp } from "./testScope";
import { SessionPicture } from "./SessionPicture";

beforeEach(() => setApp());

describe("SessionPicture", () => {
  it("shows a placeholder, then a thumbnail that opens larger", async () => {
    renderInScope(<SessionPicture picture={{ at: 10, block: 1 }} name="screen.png" />, {
      load: async () => "data:image/png;base64,AAAA",
    });
    expect(document.querySelector("[aria-busy]")).not.toBeNull();
    const thumb = await screen.findByRole("button", { name: "Show the picture larger" });
    await userEvent.click(thumb);
    const dialog = await screen.findByRole("dialog");
    expect(dialog.querySelector("img")).toHaveAttribute("src", "data:image/png;base64,AAAA");
    expect(screen.getByText("screen.png")).toBeInTheDocument();
  }, 20_000);

  it("the larger picture dims the page behind it and closes by its button, as every dialog does", async () => {
    renderInScope(<SessionPicture picture={{ at: 10, block: 1 }} name="screen.png" />, {
      load: async () => "data:image/png;base64,AAAA",
    });
    await userEvent.click(await screen.findByRole("button", { name: "Show the picture larger" }));
    const dialog = await screen.findByRole("dialog");
    expect(document.querySelector("[data-dialog-overlay]")).not.toBeNull();
    await userEvent.click(within(dialog).getByRole("button", { name: "Close" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(document.querySelector("[data-dialog-overlay]")).toBeNull();
  }, 20_000);

  it.each([
    ["a picture whose data was deleted", async () => null],
    ["a load that failed", async () => Promise.reject({ code: "storage", detail: "" })],
  ])("says so for %s", async (_name, load) => {
    renderInScope(<SessionPicture picture={{ at: 1, block: 0 }} />, { load });
    expect(await screen.findByText("This picture is no longer available.")).toBeInTheDocument();
  });

  it("ignores the result for a picture it no longer shows", async () => {
    const answers = new Map<number, (url: string) => void>();
    const load = (_a: string, _s: string, p: { at: number }) => new Promise<string>((resolve) => answers.set(p.at, resolve));
    const { rerenderInScope } = renderInScope(<SessionPicture picture={{ at: 1, block: 0 }} />, { load });
    rerenderInScope(<SessionPicture picture={{ at: 2, block: 0 }} />);
    await act(async () => answers.get(1)!("data:first"));
    expect(document.querySelector("img")).toBeNull();
    await act(async () => answers.get(2)!("data:second"));
    await waitFor(() => expect(document.querySelector("img")).toHaveAttribute("src", "data:second"));
  });

  it("loads nothing while no session is shown", () => {
    const { container } = renderInScope(<SessionPicture picture={{ at: 1, block: 0 }} />, {
      session: null,
      load: () => Promise.reject(new Error("must not load")),
    });
    expect(container).toBeEmptyDOMElement();
  });
});
